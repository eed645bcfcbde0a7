#include "channel/ConversationItems.h"

#include "common/Conversions.h"
#include "common/DelimitedList.h"

namespace driftsort {

ConversationItems::ConversationItems()
{
    // Only this loop adds keys, so the valid item names are fixed here.
    for (const char* name : {"shua", "ddd", "sss"})
        items_[name] = {"0"};
}

bool ConversationItems::KnowsTopic(std::string_view topic) const
{
    return EqualsNoCase(topic, Topic) || EqualsNoCase(topic, WindowTopic);
}

bool ConversationItems::IsItem(std::string_view topic, std::string_view item) const
{
    // The item is an exact map lookup: "SHUA" is not an item.
    return EqualsNoCase(topic, Topic) && items_.find(item) != items_.end();
}

DdeResult ConversationItems::Poke(std::string_view topic, std::string_view item, std::string_view format,
                                  std::string_view data, std::size_t sentBytes)
{
    if (format != TextFormat || !IsItem(topic, item) || sentBytes > MaxPokeSize) return DdeResult::NotProcessed;
    data = data.substr(0, data.find('\0'));
    auto it = items_.find(item);
    it->second = SplitLines(data);
    Changed(it->first);
    return DdeResult::Processed;
}

std::optional<std::string> ConversationItems::Request(std::string_view topic, std::string_view item,
                                                      std::string_view format) const
{
    if (format != TextFormat || !IsItem(topic, item)) return std::nullopt;
    return Joined(items_.find(item)->second);
}

DdeResult ConversationItems::Execute(std::string_view topic) const
{
    return KnowsTopic(topic) ? DdeResult::Processed : DdeResult::NotProcessed;
}

DdeResult ConversationItems::CanAdvise(std::string_view topic, std::string_view item, std::string_view format) const
{
    return (format == TextFormat && IsItem(topic, item)) ? DdeResult::Processed : DdeResult::NotProcessed;
}

std::string ConversationItems::Text(std::string_view item) const
{
    auto it = items_.find(item);
    // An unknown name and an item without lines both read as empty text.
    if (it == items_.end() || it->second.empty()) return {};
    return it->second.front();
}

void ConversationItems::SetText(std::string_view item, std::string_view text)
{
    auto it = items_.find(item);
    if (it == items_.end()) return;
    // Unlike Poke this does not split, so the text stays one line even if it holds line breaks.
    it->second = {std::string(text)};
    Changed(it->first);
}

void ConversationItems::SetAdviseSink(std::function<void(const std::string&, const std::string&)> sink)
{
    sink_ = std::move(sink);
}

std::string ConversationItems::Joined(const std::vector<std::string>& lines) const
{
    std::string out;
    // {"1", "2"} gives "1\r\n2\r\n", and no lines give an empty string.
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

void ConversationItems::Changed(const std::string& item)
{
    // The item must be a key of items_, since the lookup is not checked; callers pass it->first.
    if (sink_) sink_(item, Joined(items_.find(item)->second));
}

}  // namespace driftsort
