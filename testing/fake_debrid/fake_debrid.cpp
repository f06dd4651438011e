/*
 * Runs an HTTPS server on a thread of its own and answers from scripts kept per path. A request
 * goes through State::handle, which copies it, has next() record it and pick the answer under the
 * mutex, and then fills in the response. Tests replace scripts and read the record under the same
 * mutex, so both work while the server runs. The destructor stops the server before it joins the
 * thread.
 */
#include "testing/fake_debrid/fake_debrid.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "testing/test_certificates.hpp"

namespace kzo::testing {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// The name is lowered to match the keys handle() stores, so callers may use any case. A header
// sent without a value gives an empty string, an absent one nullopt.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
    auto found = headers.find(lower(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

struct FakeDebrid::State {
    std::filesystem::path ca;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, std::vector<FakeAnswer>, std::less<>> scripts;
    std::map<std::string, std::size_t, std::less<>> counts;  // answers served since the path's script
    std::vector<FakeRequest> seen;

    FakeAnswer next(const FakeRequest& request) {
        std::lock_guard lock(mutex);
        seen.push_back(request);
        // Recording and counting share one lock, so concurrent requests for a path get different
        // numbers.
        const std::size_t n = counts[request.path]++;
        auto script = scripts.find(request.path);
        if (script == scripts.end() || script->second.empty()) return FakeAnswer{404, "{}", {}};
        // With two answers, requests numbered 0, 1 and 2 take indexes 0, 1 and 1. The check for an
        // empty script keeps size() - 1 from wrapping.
        return script->second[std::min(n, script->second.size() - 1)];
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        FakeRequest request;
        request.method = req.method;
        request.path = req.path;
        request.target = req.target;
        for (const auto& [name, value] : req.headers) request.headers.emplace(lower(name), value);
        request.body = req.body;
        for (const auto& [name, part] : req.files) request.parts.emplace(name, part.content);
        FakeAnswer answer = next(request);
        // The mutex is free again here, so a slow answer does not block other requests from being
        // recorded, and hits() already counts this one.
        if (answer.delay) std::this_thread::sleep_for(*answer.delay);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        // The announced length is one more than the body's, so it is above zero even for an empty
        // body.
        if (answer.cut) {
            // The provider gives up before a byte: the server drops the connection mid-answer.
            res.set_content_provider(answer.body.size() + 1, "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            // Leaving here keeps set_content from replacing the provider.
            return;
        }
        res.set_content(answer.body, "application/json");
    }
};

std::expected<std::unique_ptr<FakeDebrid>, std::string> FakeDebrid::start(const std::filesystem::path& dir) {
    if (!make_test_certificates(dir, "IP:127.0.0.1,DNS:localhost")) return std::unexpected("openssl failed");
    std::unique_ptr<FakeDebrid> fake(new FakeDebrid());
    fake->state_ = std::make_unique<State>();
    State& s = *fake->state_;
    s.ca = dir / "ca.pem";
    s.server = std::make_unique<httplib::SSLServer>((dir / "leaf.pem").c_str(), (dir / "leaf.key").c_str());
    if (!s.server->is_valid()) return std::unexpected("the TLS server refused its certificate");
    // The reference stays good after the return: State lives on the heap, and moving the
    // FakeDebrid pointer does not move it.
    auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
    s.server->Get(".*", handler);
    s.server->Post(".*", handler);
    s.server->Put(".*", handler);
    s.server->Delete(".*", handler);
    s.port = s.server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0) return std::unexpected("no port on 127.0.0.1");
    // The port is bound before the thread starts, so base() is already right; the wait below holds
    // the caller until the server is running.
    s.thread = std::thread([&s] { s.server->listen_after_bind(); });
    while (!s.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fake;
}

FakeDebrid::~FakeDebrid() {
    if (!state_) return;
    state_->server->stop();
    if (state_->thread.joinable()) state_->thread.join();
}

// Only the count restarts. Earlier requests stay in seen, so hits() adds up over all scripts of a
// path.
void FakeDebrid::script(std::string path, std::vector<FakeAnswer> answers) {
    std::lock_guard lock(state_->mutex);
    state_->counts.erase(path);  // a new script starts from its first answer
    state_->scripts[std::move(path)] = std::move(answers);
}

std::string FakeDebrid::base() const {
    return "https://127.0.0.1:" + std::to_string(state_->port);
}

const std::filesystem::path& FakeDebrid::ca_file() const {
    return state_->ca;
}

std::vector<FakeRequest> FakeDebrid::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->seen;
}

std::size_t FakeDebrid::hits(std::string_view path) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::count_if(state_->seen.begin(), state_->seen.end(),
                                                  [path](const FakeRequest& r) { return r.path == path; }));
}

}  // namespace kzo::testing
