/*
 * Serves framed requests over a Unix stream socket. One I/O thread polls a wake pipe, the listener
 * and the open connections, checks hellos and posts calls to worker threads, which run the
 * handler. Replies go straight to the socket from whichever thread calls Answer or Notify. mutex_
 * guards the listener, the stop flag and the connection map, a connection's writeMutex its
 * outgoing bytes, and workMutex_ the call queue; Close takes the first two one after the other,
 * never nested. Stop ends the I/O thread before the workers.
 */
#include "platform/rolk/rolk_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rolk {

namespace {

// Workers grow with the calls that wait; beyond this many, calls queue.
constexpr size_t kMaxWorkers = 64;
constexpr int kSendTimeoutSeconds = 10;

}  // namespace

Server::~Server() {
    Stop();
}

bool Server::Listen(const std::string& path, std::string* error) {
    sockaddr_un address{};
    if (path.size() > kMaxSocketPath) {
        *error = "socket path " + path + " is longer than " + std::to_string(kMaxSocketPath) +
                 " bytes";
        return false;
    }
    address.sun_family = AF_UNIX;
    // 107 path bytes and the NUL fill the 108 bytes of sun_path exactly.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, because Accept calls accept4 until it fails and would otherwise stall the I/O
    // thread once no client waits.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    std::lock_guard<std::mutex> hold(mutex_);
    path_ = path;
    listener_ = fd;
    // A running I/O loop polls the new listener at once; before Start there is no pipe and this
    // does nothing.
    Wake();
    return true;
}

bool Server::Start(ServerHandler* handler) {
    // io_ stays joinable until Stop has joined it, so a second Start is refused.
    if (handler == nullptr || io_.joinable()) {
        return false;
    }
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    handler_ = handler;
    io_ = std::thread(&Server::IoLoop, this);
    return true;
}

// Ends a poll in progress so that IoLoop rebuilds its list. The pipe does not block: if it is
// full, the write is lost, but the bytes already there wake the loop just as well.
void Server::Wake() {
    if (wakePipe_[1] >= 0) {
        char byte = 1;
        (void)!::write(wakePipe_[1], &byte, 1);
    }
}

// Joins the I/O thread and the workers, so it must not be called from a handler callback running
// on one of them. A second call finds nothing left to do.
void Server::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
        Wake();
    }
    if (io_.joinable()) {
        io_.join();
    }
    DropAll();
    {
        std::lock_guard<std::mutex> hold(workMutex_);
        workStop_ = true;
        workCond_.notify_all();
    }
    // Only the I/O thread posts work and it has ended, so workers_ no longer changes. The lock
    // must be free here, since workers need it to leave.
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    for (int& fd : wakePipe_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void Server::DropAll() {
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
            ::unlink(path_.c_str());
        }
        // Copied out because Close takes mutex_ itself and erases from this map.
        for (auto& [id, connection] : connections_) {
            all.push_back(connection);
        }
        Wake();
    }
    for (const auto& connection : all) {
        Close(connection);
    }
}

bool Server::Resume() {
    std::string path;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (listener_ >= 0) {
            return true;
        }
        // DropAll keeps path_, so it is empty only if no Listen has succeeded. The lock ends here
        // because Listen takes it again.
        path = path_;
    }
    std::string error;
    return !path.empty() && Listen(path, &error);
}

// Any thread may close a connection; the closed flag lets just the first caller through, so
// OnClosed comes once per connection, refused ones included. It runs with no Server lock held, so
// the handler may call back. The shutdown comes before writeMutex is taken because it ends a send
// that is blocked while holding that mutex.
void Server::Close(const std::shared_ptr<Connection>& connection) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (connection->closed) {
            return;
        }
        connection->closed = true;
        connections_.erase(connection->id);
        Wake();
    }
    ::shutdown(connection->fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> write(connection->writeMutex);
        ::close(connection->fd);
        connection->fd = -1;
    }
    handler_->OnClosed(connection->id);
}

void Server::Drop(uint64_t id) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = connections_.find(id);
        if (found == connections_.end()) {
            return;
        }
        connection = found->second;
    }
    Close(connection);
}

std::vector<uint64_t> Server::Connections() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<uint64_t> out;
    for (const auto& [id, connection] : connections_) {
        if (connection->welcomed) {
            out.push_back(id);
        }
    }
    return out;
}

// The shared pointer keeps the connection alive if another thread closes it meanwhile. mutex_ is
// released before writing, so a slow client holds back only senders to itself.
bool Server::Send(uint64_t id, const std::vector<uint8_t>& bytes) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = connections_.find(id);
        if (found == connections_.end()) {
            return false;
        }
        connection = found->second;
    }
    bool sent;
    {
        // Keeps frames from mixing. Close resets fd under the same mutex, so no bytes go to a
        // descriptor number that has since been reused.
        std::lock_guard<std::mutex> write(connection->writeMutex);
        sent = connection->fd >= 0 && SendAll(connection->fd, bytes);
    }
    // Outside the writeMutex scope, since Close locks it too.
    if (!sent) {
        Close(connection);
    }
    return sent;
}

bool Server::Answer(uint64_t connection, const Frame& call, int32_t result, const void* data,
                    size_t size) {
    // With a capacity of 16, a 40-byte answer goes out as its first 16 bytes.
    if (size > call.answerCapacity) {
        size = call.answerCapacity;
    }
    return Send(connection, EncodeFrame(kFrameAnswer, call.callId, call.method, result,
                                        call.answerCapacity, data, size));
}

bool Server::Notify(uint64_t connection, const void* data, size_t size) {
    if (size > kMaxNotificationPayload) {
        size = kMaxNotificationPayload;
    }
    return Send(connection, EncodeFrame(kFrameNotification, 0, 0, 0, 0, data, size));
}

void Server::Accept() {
    for (;;) {
        // The accepted socket itself blocks: sends wait up to the time-out set below, while
        // ReadFrom passes MSG_DONTWAIT.
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        timeval timeout{kSendTimeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard<std::mutex> hold(mutex_);
        // Ids are not reused, so a late answer to a closed connection finds nothing rather than a
        // newer client.
        connection->id = nextId_++;
        connections_[connection->id] = connection;
    }
}

bool Server::ReadFrom(const std::shared_ptr<Connection>& connection) {
    uint8_t bytes[16384];
    // One read per poll pass gives other clients their turn. The largest frame, 65,560 bytes,
    // takes at least five reads, and the reader keeps the parts.
    ssize_t n = ::recv(connection->fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    if (n == 0) {
        return false;
    }
    connection->reader.Feed(bytes, static_cast<size_t>(n));
    for (;;) {
        Frame frame;
        DecodeStatus status = connection->reader.Next(&frame);
        if (status == DecodeStatus::NeedMore) {
            return true;
        }
        if (status == DecodeStatus::Malformed) {
            return false;
        }
        if (frame.kind == kFrameHello) {
            Hello hello;
            // A second hello closes the connection.
            if (connection->welcomed || !ParseHello(frame.payload, &hello)) {
                return false;
            }
            ucred credentials{};
            socklen_t length = sizeof credentials;
            if (::getsockopt(connection->fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) !=
                0) {
                return false;
            }
            // Runs on the I/O thread, so a slow OnHello delays every connection.
            int32_t verdict = handler_->OnHello(connection->id, hello, credentials.pid);
            std::vector<uint8_t> welcome = EncodeFrame(kFrameWelcome, 0, 0, verdict, 0, nullptr, 0);
            {
                std::lock_guard<std::mutex> write(connection->writeMutex);
                if (!SendAll(connection->fd, welcome) || verdict != 0) {
                    return false;
                }
            }
            {
                // Only this thread writes welcomed; the lock is for Connections, which reads it
                // from other threads.
                std::lock_guard<std::mutex> hold(mutex_);
                connection->welcomed = true;
            }
            handler_->OnWelcomed(connection->id);
            continue;
        }
        // A call before the hello is out of order.
        if (!connection->welcomed) {
            return false;
        }
        uint64_t id = connection->id;
        // Carries the id, not the connection: if the client leaves first, the answer simply fails.
        Post([this, id, call = std::move(frame)]() { handler_->OnCall(id, call); });
    }
}

void Server::IoLoop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::shared_ptr<Connection>> polled;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (stopping_) {
                return;
            }
            fds.push_back({wakePipe_[0], POLLIN, 0});
            // listener_ is -1 after DropAll, and poll ignores negative descriptors.
            fds.push_back({listener_, POLLIN, 0});
            for (const auto& [id, connection] : connections_) {
                fds.push_back({connection->fd, POLLIN, 0});
                polled.push_back(connection);
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            char drain[64];
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN) != 0) {
            int listener;
            {
                // DropAll may have closed or replaced the listener during the poll.
                std::lock_guard<std::mutex> hold(mutex_);
                listener = listener_;
            }
            if (listener == fds[1].fd) {
                Accept();
            }
        }
        for (size_t k = 0; k < polled.size(); ++k) {
            // Slots 0 and 1 are the pipe and the listener. Hang-ups and errors also go to
            // ReadFrom, where recv reports them.
            if (fds[k + 2].revents == 0 || polled[k]->closed) {
                continue;
            }
            if (!ReadFrom(polled[k])) {
                Close(polled[k]);
            }
        }
    }
}

// A woken worker counts as idle until it has the lock again, so the queue length is compared with
// the idle count. With one idle worker, a first call starts no thread (1 > 1 is false), but a
// second one queued before it wakes does (2 > 1).
void Server::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(workMutex_);
    work_.push_back(std::move(work));
    // Every queued call gets a worker of its own while the pool may grow.
    if (work_.size() > idleWorkers_ && workers_.size() < kMaxWorkers) {
        workers_.emplace_back(&Server::WorkerLoop, this);
    }
    workCond_.notify_one();
}

void Server::WorkerLoop() {
    std::unique_lock<std::mutex> hold(workMutex_);
    for (;;) {
        while (work_.empty() && !workStop_) {
            ++idleWorkers_;
            workCond_.wait(hold);
            --idleWorkers_;
        }
        // Reached with an empty queue only when stopping, so calls already queued still run before
        // the worker leaves.
        if (work_.empty()) {
            return;
        }
        std::function<void()> work = std::move(work_.front());
        work_.pop_front();
        hold.unlock();
        work();
        hold.lock();
    }
}

}  // namespace rolk
