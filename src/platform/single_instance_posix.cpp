#include "platform/single_instance.h"

#include "common/posix_syscalls.h"
#include "platform/instance_names.h"
#include "platform/posix_pipe_socket.h"

#include "common/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A request is the code and a data size (always 0), each 4 bytes little-endian; the answer 8 bytes little-endian.
constexpr std::size_t kRequestSize = 8;
constexpr std::size_t kAnswerSize = 8;
// How long a running editor waits for the request of a client that connected; a client that connects and says
// nothing must not hold the editor's user interface.
constexpr int kRequestReadLimitMs = 1000;
// How long a second start waits for a connection to an editor's socket to complete.
constexpr int kConnectLimitMs = 1000;
// Attempts to lock the instance file when an ending holder removes it between opening and locking.
constexpr int kLockAttempts = 5;

const PosixSyscalls& sys()
{
    return posixSyscalls();
}

void setCloseOnExec(int fd)
{
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Closes a descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    void reset()
    {
        // close() is not retried on EINTR: on Linux the descriptor is gone either way.
        if (m_fd >= 0)
            sys().close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Milliseconds left until the deadline, never negative.
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7fffffff));
}

// Waits until the descriptor is ready for the events or the time runs out; true when ready.
bool waitReady(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int rc = sys().poll(&entry, 1, remainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// Reads exactly size bytes before the deadline; false when the other end closed, failed or was too slow.
bool readExactly(int fd, unsigned char* buffer, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        if (!waitReady(fd, POLLIN, deadline))
            return false;
        const ssize_t n = sys().recv(fd, buffer + done, size - done, 0);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
    }
    return true;
}

// Writes all bytes; false when the other end is gone.
bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = sys().send(fd, data + done, size - done, posix_pipe::kSendFlags);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

void putLittleEndian(unsigned char* out, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLittleEndian(const unsigned char* in, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// The folder of the editors' sockets; created (mode 0700) when asked. Empty when it cannot be used.
std::filesystem::path editorsFolder(bool create)
{
    try {
        const std::filesystem::path folder = programTempFolder() / "editors";
        if (create) {
            std::error_code ignored;
            if (std::filesystem::create_directory(folder, ignored))
                ::chmod(folder.c_str(), 0700);
        }
        struct stat info
        {
        };
        // The program temporary folder is private to the user; a link planted inside it is still not followed.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return {};
        return folder;
    } catch (...) {
        return {};
    }
}

bool socketAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Serves one accepted connection: reads the request, runs the handler for a re-activation request and writes
// the answer. A client that says nothing within the limit is dropped unanswered.
void serveConnection(int fd, const ReactivationHandler& handler)
{
    unsigned char request[kRequestSize] = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestReadLimitMs);
    if (!readExactly(fd, request, kRequestSize, deadline))
        return;
    std::intptr_t result = 1; // any other code is answered 1 and has no other effect
    if (getLittleEndian(request, 4) == kReactivationCode && handler) {
        try {
            result = handler();
        } catch (...) {
            result = 1; // errors while serving are swallowed; the window stays as it was
        }
    }
    unsigned char answer[kAnswerSize] = {};
    putLittleEndian(answer, static_cast<std::uint64_t>(result), kAnswerSize);
    (void)writeAll(fd, answer, kAnswerSize);
}

class PosixListener final : public IReactivationListener
{
public:
    PosixListener(Descriptor socket, std::filesystem::path path, ReactivationHandler handler)
        : m_socket(std::move(socket)), m_path(std::move(path)), m_handler(std::move(handler))
    {
    }
    ~PosixListener() override
    {
        // The name goes first, so that a later start never mistakes a closing editor for a socket left behind.
        ::unlink(m_path.c_str());
    }
    PosixListener(const PosixListener&) = delete;
    PosixListener& operator=(const PosixListener&) = delete;

    int fd() const override { return m_socket.get(); }

    std::size_t serveWaiting() override
    {
        std::size_t served = 0;
        for (;;) {
            const int client = sys().accept(m_socket.get(), nullptr, nullptr);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return served; // EAGAIN: nobody waits any more
            }
            Descriptor connection(client);
            setCloseOnExec(client);
            setNonBlocking(client, false);
            serveConnection(client, m_handler);
            ++served;
        }
    }

    void passOnTo(NativeWindow) override {}

private:
    Descriptor m_socket;
    std::filesystem::path m_path;
    ReactivationHandler m_handler;
};

// Outcome of offering the request to one socket.
enum class Delivery
{
    Answered,
    Stale,   // nobody listens: a socket left behind by an editor that ended
    Skipped, // busy, hanging or failing: left alone
};

Delivery deliverRequest(const std::filesystem::path& path, int answerLimitMs)
{
    sockaddr_un address{};
    if (!socketAddress(path, address))
        return Delivery::Skipped;
    Descriptor fd(sys().socket(AF_UNIX, SOCK_STREAM, 0));
    if (fd.get() < 0)
        return Delivery::Skipped;
    setCloseOnExec(fd.get());
    setNonBlocking(fd.get(), true);
    if (sys().connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == ECONNREFUSED)
            return Delivery::Stale;
        if (errno != EINPROGRESS && errno != EINTR)
            return Delivery::Skipped; // EAGAIN: the editor's backlog is full
        const auto connectDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectLimitMs);
        int error = 0;
        socklen_t length = sizeof(error);
        if (!waitReady(fd.get(), POLLOUT, connectDeadline) ||
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return Delivery::Skipped;
        if (error == ECONNREFUSED)
            return Delivery::Stale;
        if (error != 0)
            return Delivery::Skipped;
    }
    unsigned char request[kRequestSize] = {};
    putLittleEndian(request, kReactivationCode, 4); // followed by the data size 0
    if (!writeAll(fd.get(), request, kRequestSize))
        return Delivery::Skipped;
    // The editor reloads the order from Kalmora before it answers; the limit only guards against one that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, answerLimitMs));
    unsigned char answer[kAnswerSize] = {};
    return readExactly(fd.get(), answer, kAnswerSize, deadline) ? Delivery::Answered : Delivery::Skipped;
}

class PosixSingleInstance final : public ISingleInstance
{
public:
    explicit PosixSingleInstance(int answerLimitMs) : m_answerLimitMs(answerLimitMs) {}
    ~PosixSingleInstance() override { release(); }
    PosixSingleInstance(const PosixSingleInstance&) = delete;
    PosixSingleInstance& operator=(const PosixSingleInstance&) = delete;

    bool acquire(std::string_view name) override
    {
        release();
        if (name.empty())
            return false;
        std::filesystem::path path;
        try {
            path = programTempFolder() / instanceLockFileName(name);
        } catch (...) {
            return false;
        }
        for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
            Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (fd.get() < 0)
                return false;
            // flock, not fcntl: its lock belongs to the open file, so two objects of one process exclude each
            // other too, and it is never dropped by closing another descriptor of the file.
            int rc;
            do {
                rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0)
                return false;
            // An ending holder removes the file before it unlocks; a lock taken on a removed file would not
            // exclude the next start, so it only counts when the name still leads to the locked file.
            struct stat locked
            {
            };
            struct stat named
            {
            };
            if (::fstat(fd.get(), &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
                m_lock = std::move(fd);
                m_lockPath = path;
                return true;
            }
        }
        return false;
    }

    std::size_t notifyRunning() override
    {
        const std::filesystem::path folder = editorsFolder(false);
        if (folder.empty())
            return 0;
        std::vector<std::filesystem::path> sockets;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".sock")
                sockets.push_back(it->path());
        }
        std::sort(sockets.begin(), sockets.end());
        std::size_t answered = 0;
        for (const std::filesystem::path& socket : sockets) {
            struct stat info
            {
            };
            if (::lstat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
                continue;
            switch (deliverRequest(socket, m_answerLimitMs)) {
            case Delivery::Answered:
                ++answered;
                break;
            case Delivery::Stale:
                ::unlink(socket.c_str());
                break;
            case Delivery::Skipped:
                break;
            }
        }
        return answered;
    }

    std::unique_ptr<IReactivationListener> listen(ReactivationHandler handler) override
    {
        const std::filesystem::path folder = editorsFolder(true);
        if (folder.empty())
            return nullptr;
        static std::atomic<unsigned> counter{0};
        const std::string stem = std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // Bound under a name that starts see as no editor, and renamed once it listens: a start never finds
        // a socket that refuses because its editor is still setting it up, and so never removes a live one.
        const std::filesystem::path setupPath = folder / ("." + stem + ".new");
        const std::filesystem::path path = folder / (stem + ".sock");
        sockaddr_un address{};
        sockaddr_un finalAddress{};
        if (!socketAddress(path, finalAddress) || !socketAddress(setupPath, address))
            return nullptr;
        ::unlink(setupPath.c_str()); // left behind by an ended process with the same ID
        Descriptor fd(sys().socket(AF_UNIX, SOCK_STREAM, 0));
        if (fd.get() < 0)
            return nullptr;
        setCloseOnExec(fd.get());
        if (sys().bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            return nullptr;
        if (sys().listen(fd.get(), 16) != 0 || ::rename(setupPath.c_str(), path.c_str()) != 0) {
            ::unlink(setupPath.c_str());
            return nullptr;
        }
        setNonBlocking(fd.get(), true);
        return std::make_unique<PosixListener>(std::move(fd), path, std::move(handler));
    }

private:
    void release()
    {
        if (m_lock.get() < 0)
            return;
        // Removed while still locked, so that no start can lock the old file after this one lets go.
        ::unlink(m_lockPath.c_str());
        m_lock.reset();
        m_lockPath.clear();
    }

    int m_answerLimitMs;
    Descriptor m_lock;
    std::filesystem::path m_lockPath;
};

} // namespace

std::unique_ptr<ISingleInstance> createSingleInstance(int answerLimitMs)
{
    return std::make_unique<PosixSingleInstance>(answerLimitMs);
}

CopyDataKind classifyCopyData(const void*)
{
    return CopyDataKind::NotCopyData;
}

NativeWindow nativeMessageWindow(const void*)
{
    return nullptr;
}

void flashWindow(NativeWindow) {}

void bringWindowToFront(NativeWindow) {}

bool isForegroundWindow(NativeWindow)
{
    return false;
}
