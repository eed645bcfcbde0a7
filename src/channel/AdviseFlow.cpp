/*
 * Limits how much unread data each link holder can pile up. Changed sends an item's update through
 * the port and counts its bytes as unread, and a ping sent after it shows, once answered, how much
 * has been read. Updates over the limit are remembered as owed and sent after an answer, while a
 * ping that runs out drops the holder. Sending and pinging may remove holders, so a holder is
 * looked up again by name and generation before it is used after such a call.
 */
#include "channel/AdviseFlow.h"

#include <algorithm>
#include <vector>

#include "common/Log.h"

namespace driftsort {

AdviseFlow::AdviseFlow(AdvisePort& port, Log& log) : port_(port), log_(log) {}

// Returns true only when this is the holder's first link. Linking the same item twice changes
// nothing.
bool AdviseFlow::Link(const std::string& holder, const std::string& item)
{
    auto [it, added] = holders_.try_emplace(holder);
    // A holder that leaves and returns under the same name gets a new generation, so work begun
    // for the earlier one no longer finds it.
    if (added) it->second.generation = ++generations_;
    it->second.items.insert(item);
    return added;
}

// Returns true only when the last item went and the holder with it, including its unread count and
// any open ping.
bool AdviseFlow::Unlink(const std::string& holder, const std::string& item)
{
    auto it = holders_.find(holder);
    if (it == holders_.end()) return false;
    it->second.items.erase(item);
    it->second.owed.erase(item);
    if (!it->second.items.empty()) return false;
    holders_.erase(it);
    return true;
}

void AdviseFlow::Changed(const std::string& item)
{
    // Sending may drop holders (a channel that finds one gone): the names first.
    std::vector<std::pair<std::string, std::uint64_t>> linked;
    for (const auto& [name, holder] : holders_)
        if (holder.items.count(item)) linked.emplace_back(name, holder.generation);
    for (const auto& [name, generation] : linked)
        Deliver(name, generation, item);
}

void AdviseFlow::Answered(const std::string& name, std::uint64_t ping)
{
    auto it = holders_.find(name);
    // Zero means no ping is open, so it is refused outright; otherwise it would match a holder
    // that is waiting for nothing.
    if (it == holders_.end() || ping == 0 || it->second.ping != ping) return;  // an earlier holder's, or late
    Holder& holder = it->second;
    const std::uint64_t generation = holder.generation;
    holder.ping = 0;
    // Only bytes sent before the ping are credited: with 1000 unread at the ping and 300 sent
    // since, 300 remain.
    holder.unread = std::max<std::int64_t>(0, holder.unread - holder.covered);
    holder.covered = 0;
    // A copy, because Deliver changes the owed set and may lose the holder. An item that still
    // does not fit stays owed.
    const std::set<std::string> owed = holder.owed;
    for (const std::string& item : owed)
        if (Find(name, generation)) Deliver(name, generation, item);
    Holder* now = Find(name, generation);
    // Bytes sent after the answered ping still need one of their own, unless a delivery just above
    // has already started it.
    if (now && now->unread > 0 && !now->ping) StartPing(name, generation);
}

bool AdviseFlow::NotAnswered(const std::string& name, std::uint64_t ping)
{
    auto it = holders_.find(name);
    if (it == holders_.end() || ping == 0 || it->second.ping != ping) return false;
    log_.Warning("channel", "advise links of " + name + " dropped: it has not read its updates for " +
                                std::to_string(PingTimeoutMs / 1000) + " s (" + std::to_string(it->second.unread) +
                                " bytes unread)");
    holders_.erase(it);
    return true;
}

bool AdviseFlow::Gone(const std::string& holder) { return holders_.erase(holder) != 0; }

void AdviseFlow::Clear() { holders_.clear(); }

bool AdviseFlow::HoldsLink(const std::string& holder, const std::string& item) const
{
    auto it = holders_.find(holder);
    return it != holders_.end() && it->second.items.count(item);
}

std::int64_t AdviseFlow::Unread(const std::string& holder) const
{
    auto it = holders_.find(holder);
    return it == holders_.end() ? 0 : it->second.unread;
}

AdviseFlow::Holder* AdviseFlow::Find(const std::string& holder, std::uint64_t generation)
{
    auto it = holders_.find(holder);
    return (it != holders_.end() && it->second.generation == generation) ? &it->second : nullptr;
}

void AdviseFlow::Deliver(const std::string& name, std::uint64_t generation, const std::string& item)
{
    Holder* holder = Find(name, generation);
    if (!holder || !holder->items.count(item)) return;
    // While something is unread, an update goes out only if the new total stays within
    // MaxUnreadBytes; a total equal to the limit still passes.
    const std::int64_t size = port_.Cost(item);
    // A holder that has taken everything gets the update whatever its size.
    if (holder->unread > 0 && holder->unread + size > MaxUnreadBytes) {
        holder->owed.insert(item);  // only its newest value will matter
        return;
    }
    holder->owed.erase(item);
    if (!port_.Send(name, item)) return;
    holder = Find(name, generation);
    if (!holder) return;
    holder->unread += size;
    // One ping is open at a time; bytes sent during it wait for the next.
    if (!holder->ping) StartPing(name, generation);
}

void AdviseFlow::StartPing(const std::string& name, std::uint64_t generation)
{
    Holder* holder = Find(name, generation);
    if (!holder) return;
    const std::uint64_t ping = ++pings_;
    // Stored before the port is called, so that an answer arriving during the call is recognised.
    holder->ping = ping;
    holder->covered = holder->unread;
    if (port_.Ping(name, ping)) return;
    // Not asked (the holder is unreachable): the next update asks again.
    holder = Find(name, generation);
    // Cleared only if it is still this ping, so that a newer one is left alone.
    if (holder && holder->ping == ping) holder->ping = 0;
}

}  // namespace driftsort
