#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace driftsort {

enum class DdeResult { Processed, NotProcessed };

// The three text items of topic ff through which the host talks to the
// program. Every item holds lines; its text is the first line.
class ConversationItems {
public:
    static constexpr std::string_view Topic = "ff";
    static constexpr std::string_view WindowTopic = "试验报告";  // accepted, offers no items
    static constexpr std::string_view TextFormat = "CF_TEXT";
    // A station's items are a few hundred bytes; a larger poke is refused so
    // that no client can make the items, their requests or their advise
    // updates big.
    static constexpr std::size_t MaxPokeSize = 64 * 1024;

    ConversationItems();

    // Client side: a poke replaces the item's lines (the data ends at its
    // first NUL byte). NotProcessed for an unknown topic or item, another
    // format, or data longer than MaxPokeSize; the item is then unchanged.
    DdeResult Poke(std::string_view topic, std::string_view item, std::string_view format, std::string_view data)
    {
        return Poke(topic, item, format, data, data.size());
    }
    // The same for data converted from the client's code page: the limit is
    // on the sentBytes that the client sent, not on what they became.
    DdeResult Poke(std::string_view topic, std::string_view item, std::string_view format, std::string_view data,
                   std::size_t sentBytes);
    // The item's lines, each ended by CR LF; nullopt when not processed.
    std::optional<std::string> Request(std::string_view topic, std::string_view item, std::string_view format) const;
    DdeResult Execute(std::string_view topic) const;
    // Whether an advise link on the item can be made.
    DdeResult CanAdvise(std::string_view topic, std::string_view item, std::string_view format) const;
    bool KnowsTopic(std::string_view topic) const;
    // Whether the topic offers this item (names of advise links must be items).
    bool IsItem(std::string_view topic, std::string_view item) const;

    // Program side.
    std::string Text(std::string_view item) const;
    void SetText(std::string_view item, std::string_view text);

    // Called with the item and its new lines (CR LF ended) after every change.
    void SetAdviseSink(std::function<void(const std::string& item, const std::string& data)> sink);

private:
    std::string Joined(const std::vector<std::string>& lines) const;
    void Changed(const std::string& item);

    std::map<std::string, std::vector<std::string>, std::less<>> items_;
    std::function<void(const std::string&, const std::string&)> sink_;
};

}  // namespace driftsort
