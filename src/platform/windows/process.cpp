// Child processes on Windows, and process trees (at the end of this file). Each child starts suspended, joins a job object
// of its own and only then runs, so that everything it starts is in the job
// too and the deadline ends the whole tree (TerminateJobObject). It inherits
// exactly three handles: the null device as input and the write ends of two
// pipes, read by two threads of the bridge until every writer is gone.
#include "platform/process.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/bounded_append.h"
#include "platform/process_tree.h"
#include "platform/running_processes.h"
#include "platform/windows/command_line.h"
#include "platform/windows/console_output.h"
#include "platform/windows/handle.h"
#include "platform/windows/running_jobs.h"
#include "platform/windows/system_path.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_error.h"
#include "platform/windows_texts/powershell.h"

namespace havrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a tree ended at its deadline.
constexpr UINT kTerminatedExitCode = 1;

// ---- starting -------------------------------------------------------------

// The list of handles a child may inherit (PROC_THREAD_ATTRIBUTE_HANDLE_LIST):
// nothing else the bridge has open reaches it, whatever other threads do.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }

  Status prepare() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
      return fail("start: " + systemErrorText(::GetLastError()));
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return fail("start: " + systemErrorText(::GetLastError()));
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // read by CreateProcessW, so kept here
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

Result<UniqueHandle> openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle device(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                    0, nullptr));
  if (!device) return fail("open NUL: " + systemErrorText(::GetLastError()));
  return device;
}

struct Pipe {
  UniqueHandle read;   // the bridge's end
  UniqueHandle write;  // the child's end, inheritable
};

Result<Pipe> makePipe() {
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 65536)) return fail("pipe: " + systemErrorText(::GetLastError()));
  Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
  if (!::SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail("pipe: " + systemErrorText(::GetLastError()));
  return pipe;
}

// A working folder that cannot be used gives the same texts as on POSIX
// ("chdir <folder>: ..."), before anything is started.
Status checkWorkingFolder(const std::string& folder) {
  if (folder.empty()) return {};
  auto wide = systemPath("chdir", folder);
  if (!wide) return fail(makeError("chdir " + folder + ": " + systemErrorText(ERROR_INVALID_NAME)));
  DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail("chdir " + folder + ": " + systemErrorText(::GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return fail("chdir " + folder + ": " + systemErrorText(ERROR_DIRECTORY));
  return {};
}

// The program argv names, found, in a usable working folder (empty: ours).
Result<std::string> programToStart(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty()) return fail("start: no program given");
  auto program = findProgram(argv[0]);
  if (!program) return fail(program.error());
  if (auto usable = checkWorkingFolder(folder); !usable) return fail(usable.error());
  return program;
}

// "start <program>: <system text>". The system's text for a file that is
// not a program ("%1 is not a valid Win32 application") names it as %1.
Error startError(const std::string& program, DWORD code) {
  std::string text = systemErrorText(code);
  if (size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, "the file");
  return makeError("start " + program + ": " + text);
}

struct StartRequest {
  std::string program;  // found by findProgram
  const std::vector<std::string>* argv = nullptr;
  std::string workingFolder;
  HANDLE input = nullptr, output = nullptr, error = nullptr;
  DWORD flags = 0;
};

Result<PROCESS_INFORMATION> startProcess(const StartRequest& request);

// A child with no window, suspended so that it can join a job before it runs.
Result<PROCESS_INFORMATION> startSuspended(const std::string& program, const std::vector<std::string>& argv,
                                           const std::string& folder, HANDLE input, HANDLE output, HANDLE error) {
  return startProcess({program, &argv, folder, input, output, error, CREATE_SUSPENDED | CREATE_NO_WINDOW});
}

Result<PROCESS_INFORMATION> startProcess(const StartRequest& request) {
  for (const auto& arg : *request.argv)
    if (arg.find('\0') != std::string::npos) return fail("start " + request.program + ": an argument holds a NUL character");
  if (auto checked = checkBatchArguments(request.program, *request.argv); !checked) return fail(checked.error());

  const std::wstring application = longPathForm(widen(request.program));
  std::wstring commandLine = widen(processCommandLine(*request.argv));
  const std::wstring folder = widen(request.workingFolder);

  std::vector<HANDLE> handles = {request.input};
  if (request.output != request.input) handles.push_back(request.output);
  if (request.error != request.input && request.error != request.output) handles.push_back(request.error);
  InheritedHandles inherited(std::move(handles));
  if (auto prepared = inherited.prepare(); !prepared) return fail(prepared.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = request.input;
  startup.StartupInfo.hStdOutput = request.output;
  startup.StartupInfo.hStdError = request.error;
  startup.lpAttributeList = inherited.list();

  PROCESS_INFORMATION info{};
  const DWORD flags = request.flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info)) {
    DWORD code = ::GetLastError();
    if (code == ERROR_DIRECTORY && !folder.empty()) return fail("chdir " + request.workingFolder + ": " + systemErrorText(code));
    return fail(startError(request.program, code));
  }
  return info;
}

// ---- the job --------------------------------------------------------------

// A job whose processes all end when its last handle closes, so a bridge
// that dies mid-run leaves nothing of the child's tree behind.
UniqueHandle makeJob() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.reset();
  return job;
}

// After a run that ended by itself, what the child left running (a program
// started in the background, a browser opened by Start-Process) goes on
// running, as on POSIX: closing the job must not end it.
void releaseJob(UniqueHandle& job) {
  if (!job) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  job.reset();
}

// Whether the bridge runs in a job that lets its children leave it. (Asking
// to leave a job that forbids it makes the whole start fail.)
bool mayBreakAway() {
  BOOL inJob = FALSE;
  if (!::IsProcessInJob(::GetCurrentProcess(), nullptr, &inJob) || !inJob) return false;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr))
    return false;
  return (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK) != 0;
}

// ---- reading the output ---------------------------------------------------

struct Reader {
  HANDLE pipe = nullptr;
  size_t limit = 0;  // bytes kept; the rest is read and dropped
  std::string text;
  bool truncated = false;
};

unsigned __stdcall readUntilEnd(void* parameter) {
  auto* reader = static_cast<Reader*>(parameter);
  std::unique_ptr<char[]> buffer(new char[65536]);
  DWORD got = 0;
  // Ends when every writer has closed the pipe (ERROR_BROKEN_PIPE), or when
  // the deadline cancels the read (ERROR_OPERATION_ABORTED). Past the limit
  // the pipe is still read, so the child never blocks on it.
  while (::ReadFile(reader->pipe, buffer.get(), 65536, &got, nullptr))
    appendWithin(reader->text, buffer.get(), got, reader->limit, reader->truncated);
  return 0;
}

// Bytes at the end of text that begin a UTF-8 sequence the text does not
// complete (0 to 3).
size_t incompleteUtf8Tail(const std::string& text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// A console program's text as UTF-8. A text cut at the limit may end inside
// a UTF-8 character; that alone must not make the whole text read in the OEM
// code page, so the cut character is left out of the check and kept as it is.
std::string consoleTextAsUtf8(std::string text, bool truncated) {
  size_t tail = truncated ? incompleteUtf8Tail(text) : 0;
  if (tail > 0 && isValidUtf8(std::string_view(text).substr(0, text.size() - tail))) return text;
  return oemToUtf8IfNeeded(std::move(text));
}

// A thread of the C runtime (it appends to a std::string) reading the pipe;
// null when it could not start.
HANDLE startReader(Reader& reader) {
  return reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, readUntilEnd, &reader, 0, nullptr));
}

// Milliseconds left until the deadline, for one wait call.
DWORD waitMillis(bool hasDeadline, Clock::time_point deadline) {
  if (!hasDeadline) return INFINITE;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() + 1;
  if (left <= 0) return 0;
  return left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

// Waits for all handles until the deadline; false when it passed first.
bool waitAll(const std::vector<HANDLE>& handles, bool hasDeadline, Clock::time_point deadline) {
  for (;;) {
    DWORD r = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE,
                                       waitMillis(hasDeadline, deadline));
    if (r != WAIT_TIMEOUT) return true;
    if (Clock::now() >= deadline) return false;
  }
}

// Ends the reads at once: a process that escaped the job may still hold the
// pipes open.
void stopReaders(const std::vector<HANDLE>& threads) {
  while (::WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 20) == WAIT_TIMEOUT)
    for (HANDLE thread : threads) ::CancelSynchronousIo(thread);
}

}  // namespace

Result<ProcessOutcome> runProcess(const ProcessOptions& options) {
  // Beyond a century the deadline would overflow the clock; treat it as none.
  const bool hasDeadline = options.timeout.count() > 0 && options.timeout < std::chrono::hours(24 * 365 * 100);
  const Clock::time_point deadline = hasDeadline ? Clock::now() + options.timeout : Clock::time_point::max();

  auto program = programToStart(options.argv, options.workingFolder);
  if (!program) return fail(program.error());
  if (newProcessesHeld()) return fail(kProcessesHeldMessage);

  auto input = openNullDevice(GENERIC_READ);
  if (!input) return fail(input.error());
  auto out = makePipe();
  if (!out) return fail(out.error());
  auto err = makePipe();
  if (!err) return fail(err.error());

  auto started = startSuspended(*program, options.argv, options.workingFolder, input->get(), out->write.get(),
                                err->write.get());
  if (!started) return fail(started.error());
  UniqueHandle process(started->hProcess);
  UniqueHandle mainThread(started->hThread);

  // Joined before it runs a single instruction, so nothing it starts can
  // escape. Without a job (a system that refuses nested jobs) only the
  // child itself can be ended at the deadline.
  UniqueHandle job = makeJob();
  if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
  // The emergency stop may end the job while it runs; the waits below then
  // see the child end like any other.
  struct Unregister {
    HANDLE job;
    void now() {
      if (job) removeRunningJob(job);
      job = nullptr;
    }
    ~Unregister() { now(); }
  } unregister{job.get()};
  if (job) addRunningJob(job.get());
  ::ResumeThread(mainThread.get());
  mainThread.reset();
  // The child's ends belong to the child now: the pipes report their end
  // once the child and whatever inherited them are gone.
  input->reset();
  out->write.reset();
  err->write.reset();

  Reader outReader{out->read.get(), options.outputLimit, {}, false};
  Reader errReader{err->read.get(), options.outputLimit, {}, false};
  UniqueHandle outThread(startReader(outReader));
  UniqueHandle errThread(outThread ? startReader(errReader) : nullptr);
  if (!outThread || !errThread) {
    DWORD code = ::GetLastError();
    if (job) ::TerminateJobObject(job.get(), kTerminatedExitCode);
    ::TerminateProcess(process.get(), kTerminatedExitCode);
    if (outThread) stopReaders({outThread.get()});
    return fail(startError(*program, code));
  }
  const std::vector<HANDLE> readers = {outThread.get(), errThread.get()};

  ProcessOutcome outcome;
  bool finished = waitAll({process.get()}, hasDeadline, deadline);
  if (finished) finished = waitAll(readers, hasDeadline, deadline);
  if (!finished) {
    if (job) ::TerminateJobObject(job.get(), kTerminatedExitCode);
    ::TerminateProcess(process.get(), kTerminatedExitCode);  // ended already when the job was
    ::WaitForSingleObject(process.get(), 10000);
    stopReaders(readers);
    outcome.timedOut = true;
    unregister.now();
  } else {
    unregister.now();
    releaseJob(job);
  }

  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.get(), &exitCode);
  outcome.exitCode = static_cast<int64_t>(exitCode);  // a DWORD: 0 to 4294967295
  outcome.stdoutText = std::move(outReader.text);
  outcome.stderrText = std::move(errReader.text);
  outcome.stdoutTruncated = outReader.truncated;
  outcome.stderrTruncated = errReader.truncated;
  if (writesInConsoleCodePage(*program)) {
    outcome.stdoutText = consoleTextAsUtf8(std::move(outcome.stdoutText), outcome.stdoutTruncated);
    outcome.stderrText = consoleTextAsUtf8(std::move(outcome.stderrText), outcome.stderrTruncated);
  }
  return outcome;
}

Status startDetached(const std::vector<std::string>& argv) {
  auto program = programToStart(argv, "");
  if (!program) return fail(program.error());
  auto nullDevice = openNullDevice(GENERIC_READ | GENERIC_WRITE);
  if (!nullDevice) return fail(nullDevice.error());

  StartRequest request;
  request.program = *program;
  request.argv = &argv;
  request.input = request.output = request.error = nullDevice->get();
  // No console, its own process group, and out of the job the bridge runs
  // in (if any, and if it allows that), so that it outlives the bridge.
  request.flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | (mayBreakAway() ? CREATE_BREAKAWAY_FROM_JOB : 0);
  auto started = startProcess(request);
  if (!started) return fail(started.error());
  ::CloseHandle(started->hThread);
  ::CloseHandle(started->hProcess);
  return {};
}

std::vector<std::string> shellArgv(bool commandInterpreter, const std::string& command) {
  return commandInterpreter ? commandInterpreterArgv(command) : powershellCommandArgv(command);
}

}  // namespace havrel::platform

// ---- process trees --------------------------------------------------------

namespace havrel::platform {

struct ProcessTree::Impl {
  std::string program;
  UniqueHandle process;
  UniqueHandle job;  // null only when the system refused a job
  DWORD pid = 0;
  std::mutex inputMu;
  UniqueHandle input;  // guarded by inputMu
  UniqueHandle output, error;
  bool convert = false;  // a console program: OEM output becomes UTF-8

  // Per stream: bytes read but not yet given out, and the start of a
  // character whose rest has not come yet.
  struct Stream {
    std::string ready;
    std::string carry;
  } streams[2];
};

namespace {

// Converts what a console program wrote so far without cutting a character:
// a UTF-8 sequence or an OEM double-byte character split between two reads
// waits in carry for its rest.
std::string convertChunk(ProcessTree::Impl::Stream& stream, std::string chunk, bool atEnd) {
  std::string text = std::move(stream.carry) + std::move(chunk);
  stream.carry.clear();
  if (atEnd) return oemToUtf8IfNeeded(std::move(text));
  size_t tail = incompleteUtf8Tail(text);
  if (isValidUtf8(std::string_view(text).substr(0, text.size() - tail))) {
    stream.carry = text.substr(text.size() - tail);
    text.resize(text.size() - tail);
    return text;
  }
  // OEM text: a lead byte at the very end waits for its trail byte.
  if (!text.empty() && ::IsDBCSLeadByteEx(CP_OEMCP, static_cast<BYTE>(text.back()))) {
    stream.carry = text.substr(text.size() - 1);
    text.pop_back();
  }
  return oemToUtf8IfNeeded(std::move(text));
}

}  // namespace

ProcessTree::ProcessTree(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ProcessTree::~ProcessTree() {
  stop(std::chrono::milliseconds(0));
  wait();
}

int64_t ProcessTree::pid() const { return impl_->pid; }

size_t ProcessTree::read(OutputStream which, char* into, size_t size) {
  const bool isOut = which == OutputStream::Stdout;
  Impl::Stream& stream = impl_->streams[isOut ? 0 : 1];
  HANDLE pipe = (isOut ? impl_->output : impl_->error).get();
  while (stream.ready.empty()) {
    char buffer[65536];
    DWORD got = 0;
    bool more = ::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0;
    std::string chunk(buffer, more ? got : 0);
    if (!more) {
      // The end: what waited for its rest is given as it is.
      stream.ready = impl_->convert ? convertChunk(stream, std::move(chunk), true) : std::move(stream.carry);
      stream.carry.clear();
      if (stream.ready.empty()) return 0;
      break;
    }
    stream.ready = impl_->convert ? convertChunk(stream, std::move(chunk), false) : std::move(chunk);
  }
  size_t n = std::min(size, stream.ready.size());
  std::memcpy(into, stream.ready.data(), n);
  stream.ready.erase(0, n);
  return n;
}

Status ProcessTree::write(std::string_view bytes) {
  std::lock_guard lock(impl_->inputMu);
  if (!impl_->input) return fail("the job's standard input is closed");
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(impl_->input.get(), bytes.data() + done, chunk, &wrote, nullptr)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) return fail("the job no longer reads its standard input");
      return fail("write to the job: " + systemErrorText(code));
    }
    done += wrote;
  }
  return {};
}

void ProcessTree::closeInput() {
  std::lock_guard lock(impl_->inputMu);
  impl_->input.reset();
}

int64_t ProcessTree::wait() {
  ::WaitForSingleObject(impl_->process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(impl_->process.get(), &code);
  return static_cast<int64_t>(code);
}

void ProcessTree::stop(std::chrono::milliseconds) {
  // Windows has no polite request every program heeds; the job ends at once.
  if (impl_->job) ::TerminateJobObject(impl_->job.get(), kTerminatedExitCode);
  ::TerminateProcess(impl_->process.get(), kTerminatedExitCode);
  ::WaitForSingleObject(impl_->process.get(), 10000);
}

Result<std::unique_ptr<ProcessTree>> startProcessTree(const std::vector<std::string>& argv, const std::string& folder) {
  auto program = programToStart(argv, folder);
  if (!program) return fail(program.error());

  auto input = makePipe();
  if (!input) return fail(input.error());
  // The child reads this pipe: its read end is the one it inherits.
  if (!::SetHandleInformation(input->write.get(), HANDLE_FLAG_INHERIT, 0) ||
      !::SetHandleInformation(input->read.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    return fail("pipe: " + systemErrorText(::GetLastError()));
  auto out = makePipe();
  if (!out) return fail(out.error());
  auto err = makePipe();
  if (!err) return fail(err.error());

  auto started = startSuspended(*program, argv, folder, input->read.get(), out->write.get(), err->write.get());
  if (!started) return fail(started.error());

  auto impl = std::make_unique<ProcessTree::Impl>();
  impl->program = *program;
  impl->process.reset(started->hProcess);
  UniqueHandle mainThread(started->hThread);
  impl->pid = started->dwProcessId;
  // A job that ends everything in it when its last handle closes: even a
  // bridge that dies leaves none of the tree behind.
  impl->job = makeJob();
  if (impl->job && !::AssignProcessToJobObject(impl->job.get(), impl->process.get())) impl->job.reset();
  ::ResumeThread(mainThread.get());
  impl->input = std::move(input->write);
  impl->output = std::move(out->read);
  impl->error = std::move(err->read);
  impl->convert = writesInConsoleCodePage(*program);
  return std::make_unique<ProcessTree>(std::move(impl));
}

}  // namespace havrel::platform
