#pragma once
// The application's side of the remote control: the server built on the data folder's "remote" folder,
// the settings it is started with, the pairing answers' view of it (RemoteControl), the page texts it
// serves, and the services seam that starts it with every applied settings snapshot.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/remote_port.hpp"
#include "app/core/view/options/pairing.hpp"
#include "ipc/server.hpp"
#include "model/settings.hpp"
#include "platform/runtime/channel.hpp"
#include "remote/remote_server.hpp"

namespace kzo::app {

// The extra host names of --hosts or KZO_REMOTE_HOSTS: split at commas, trimmed, empty ones dropped.
std::vector<std::string> split_remote_hosts(const std::optional<std::string>& hosts);
remote::RemoteSettings remote_settings_of(const model::Settings& settings,
                                          const std::vector<std::string>& hosts);

// The page texts answer: {lang, rtl, texts} for the first language of the list the catalogue serves, else
// the active one; the 62 page texts, the last five ("{n} KB", ...) under the context "unit".
std::string remote_page_texts(std::string_view languages);

class RemoteLink final : public RemoteControl {
  public:
    explicit RemoteLink(std::shared_ptr<remote::RemoteServer> server) : server_(std::move(server)) {}
    std::vector<std::string> addresses() const override { return server_->list_remote_addresses(); }
    std::string make_pairing_code() override { return server_->make_pairing_code(); }
    remote::RemoteServer& server() { return *server_; }

  private:
    std::shared_ptr<remote::RemoteServer> server_;
};

// The services of a program with a remote control; none of the rest.
class RemoteServices : public RemotePort {
  public:
    RemoteServices(std::shared_ptr<RemoteLink> link, std::vector<std::string> hosts)
        : link_(std::move(link)), hosts_(std::move(hosts)) {}
    bool has_remote_control() const override { return true; }
    void start_remote_control(const model::Settings& settings) override;
    const std::shared_ptr<RemoteLink>& link() const { return link_; }

  private:
    std::shared_ptr<RemoteLink> link_;
    std::vector<std::string> hosts_;
};

// The server on <data folder>/remote; none without a data folder.
std::shared_ptr<RemoteLink> make_remote_link(platform::Runtime& runtime,
                                             platform::Sender<ipc::IpcItem> to_app,
                                             std::function<void()> wake, remote::RemoteTuning tuning = {});

}  // namespace kzo::app
