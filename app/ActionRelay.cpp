#include "app/ActionRelay.h"

void ActionRelay::add(std::string_view name, Relay relay)
{
    relays_.insert_or_assign(std::string(name), std::move(relay));
}

bool ActionRelay::has(std::string_view name) const
{
    return relays_.find(name) != relays_.end();
}

bool ActionRelay::run(std::string_view name) const
{
    const auto it = relays_.find(name);
    if (it == relays_.end() || !it->second)
        return false;
    // A copy: the relay may run a nested event loop during which the table changes.
    const Relay relay = it->second;
    relay();
    return true;
}
