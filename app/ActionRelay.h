#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// The dispatcher table of the forward actions: action name -> relay. A relay is
// registered once the controller operation it calls exists; an action without
// one stays in the menus, disabled. Each group of commands registers its own
// relays in one place (the window's own commands, search, tools).
class ActionRelay {
public:
    using Relay = std::function<void()>;

    // A second registration of the same name replaces the first.
    void add(std::string_view name, Relay relay);
    bool has(std::string_view name) const;
    // Runs the relay; false when none is registered.
    bool run(std::string_view name) const;
    std::size_t size() const { return relays_.size(); }

private:
    std::map<std::string, Relay, std::less<>> relays_;
};
