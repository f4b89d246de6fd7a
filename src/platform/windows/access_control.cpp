#include "platform/windows/access_control.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/windows/system_path.h"
#include "platform/windows/win_error.h"

namespace havrel::platform {
namespace {

// The current user's security identifier as text ("S-1-5-21-..."), or the
// error code that kept it from being read.
struct UserSid {
  std::wstring text;
  DWORD error = 0;
};

UserSid currentUserSid() {
  UserSid out;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    out.error = ::GetLastError();
    return out;
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size ? size : 1);
  if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    out.error = ::GetLastError();
    ::CloseHandle(token);
    return out;
  }
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    out.error = ::GetLastError();
    return out;
  }
  out.text = text;
  ::LocalFree(text);
  return out;
}

// The process's two private descriptors, made once and kept for its life.
struct PrivateSecurity {
  SECURITY_ATTRIBUTES file{};
  SECURITY_ATTRIBUTES folder{};
  DWORD error = 0;

  PrivateSecurity() {
    UserSid user = currentUserSid();
    if (user.error) {
      error = user.error;
      return;
    }
    // P: not inheriting from the parent; FA: full access; OICI: files and
    // folders created inside inherit the entry.
    if (!make(L"D:P(A;;FA;;;" + user.text + L")", file) || !make(L"D:P(A;OICI;FA;;;" + user.text + L")", folder))
      error = ::GetLastError();
  }

  static bool make(const std::wstring& sddl, SECURITY_ATTRIBUTES& into) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      return false;
    into.nLength = sizeof into;
    into.lpSecurityDescriptor = descriptor;
    into.bInheritHandle = FALSE;
    return true;
  }
};

// Whether the list holds entries set on the object itself, not inherited.
bool hasOwnEntries(PACL acl) {
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (::GetAce(acl, i, &entry) && !(static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE)) return true;
  }
  return false;
}

// Copies model's access list onto path. A file system without access lists
// (FAT, some network shares), or a list the user may not read, leaves path
// with its folder's permissions.
Status copyAccessList(const std::string& model, const std::wstring& modelPath, const std::string& path,
                      std::wstring& targetPath) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD code = ::GetNamedSecurityInfoW(modelPath.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &acl, nullptr, &descriptor);
  if (code == ERROR_ACCESS_DENIED || code == ERROR_NOT_SUPPORTED) return {};
  if (code != ERROR_SUCCESS) return fail(winFileError("stat", model, code));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A copy made in the same folder already has what the model inherits from
  // it; only a list of the model's own (a private file, entries added by
  // hand) needs copying. No list at all means nothing is private.
  if (acl == nullptr || (!(control & SE_DACL_PROTECTED) && !hasOwnEntries(acl))) {
    ::LocalFree(descriptor);
    return {};
  }
  // A list that does not inherit from its folder must stay that way;
  // otherwise the inherited entries are taken from the folder again.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  code = ::SetNamedSecurityInfoW(targetPath.data(), SE_FILE_OBJECT, what, nullptr, nullptr, acl, nullptr);
  ::LocalFree(descriptor);
  if (code == ERROR_SUCCESS || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) return {};
  return fail(winFileError("chmod", path, code));
}

}  // namespace

Result<SECURITY_ATTRIBUTES*> creationSecurity(Access access, bool folder) {
  if (access == Access::Shared) return static_cast<SECURITY_ATTRIBUTES*>(nullptr);
  static PrivateSecurity security;
  if (security.error) return fail("user: the current user's identity is not known: " + systemErrorText(security.error));
  return folder ? &security.folder : &security.file;
}

Status keepAccessOf(const std::string& model, const std::string& path) {
  auto modelPath = systemPath("stat", model);
  if (!modelPath) return fail(modelPath.error());
  auto targetPath = systemPath("chmod", path);
  if (!targetPath) return fail(targetPath.error());

  const DWORD attributes = ::GetFileAttributesW(modelPath->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = ::GetLastError();
    if (fileErrorKindOf(code) == FileErrorKind::NotFound) return {};
    return fail(winFileError("stat", model, code));
  }

  if (auto copied = copyAccessList(model, *modelPath, path, *targetPath); !copied) return copied;

  const DWORD marks = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (!marks) return {};
  const DWORD current = ::GetFileAttributesW(targetPath->c_str());
  if (current == INVALID_FILE_ATTRIBUTES || !::SetFileAttributesW(targetPath->c_str(), (current & ~FILE_ATTRIBUTE_NORMAL) | marks))
    return fail(winFileError("chmod", path, ::GetLastError()));
  return {};
}

}  // namespace havrel::platform
