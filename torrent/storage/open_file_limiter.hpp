#pragma once
// The cap on torrent file handles held open at once across the process: when a new one would pass it, the
// least recently used files that can be opened again later are asked to close early.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kzo::torrent {

class OpenFileLimiter {
  public:
    // What a registered file offers: its last-use mark and a request to close now, which it may refuse.
    class Closable {
      public:
        virtual std::uint64_t last_use() const = 0;
        virtual bool close_early() = 0;

      protected:
        ~Closable() = default;
    };

    static constexpr std::size_t kDefaultCapacity = 512;

    // 0 gives the default capacity.
    explicit OpenFileLimiter(std::size_t capacity = 0);
    OpenFileLimiter(const OpenFileLimiter&) = delete;
    OpenFileLimiter& operator=(const OpenFileLimiter&) = delete;

    // Both count from 1; each call returns the value before its increment.
    std::uint64_t next_use() { return use_clock_.fetch_add(1); }
    std::uint64_t next_id() { return ids_.fetch_add(1); }

    // Registers (or re-registers) an open file, then closes early the oldest others while over the capacity.
    void add(std::uint64_t id, std::weak_ptr<Closable> file);
    void remove(std::uint64_t id);
    std::size_t open_count() const;
    std::size_t capacity() const { return capacity_; }

    // The one limiter of the program's session, made on first use.
    static OpenFileLimiter& process_default();

  private:
    std::size_t capacity_;
    std::atomic<std::uint64_t> use_clock_{1};
    std::atomic<std::uint64_t> ids_{1};
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::weak_ptr<Closable>> open_;
};

}  // namespace kzo::torrent
