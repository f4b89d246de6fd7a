#pragma once
// A Win32 handle closed when it goes out of scope.
#include <windows.h>

namespace havrel::platform {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : handle_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  // CreateFileW signals failure with INVALID_HANDLE_VALUE, most other calls
  // with null; both are held as null.
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (handle_) ::CloseHandle(handle_);
    handle_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace havrel::platform
