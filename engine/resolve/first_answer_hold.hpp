#pragma once
// The file-information probe's open answer, held until a download of the link takes it. Apart from the first
// answer's record, which most of the core reads: holding an answer needs its HTTP client and strand.

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>

#include <memory>
#include <mutex>
#include <optional>

#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/resolve/first_answer.hpp"

namespace kzo::engine {

// The probe's answer with the body still unread, and the client and strand it belongs to: whoever reads
// the body reads it on that strand.
struct OpenFirstAnswer {
    net::Resolved resolved;
    std::shared_ptr<DownloadClient> client;
    asio::strand<asio::any_io_executor> strand;
};

// Take-once: the first taker gets the open answer, later ones nothing.
class FirstAnswerHold {
  public:
    explicit FirstAnswerHold(OpenFirstAnswer open) : open_(std::move(open)) {}
    // An answer nobody took is dropped on its strand, where its connection lives.
    ~FirstAnswerHold();
    FirstAnswerHold(const FirstAnswerHold&) = delete;
    FirstAnswerHold& operator=(const FirstAnswerHold&) = delete;
    std::optional<OpenFirstAnswer> take();
    void drop();
    bool holds() const;

  private:
    mutable std::mutex mutex_;
    std::optional<OpenFirstAnswer> open_;
};

}  // namespace kzo::engine
