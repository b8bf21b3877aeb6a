/*
 * Gathers the ROOT-level commands of all sets into one array of fixed-size entries, sorts it by
 * key and searches it. Build must finish with the sort, since both the binary search and the early
 * stop in HasLongerKey depend on the order, and all of them must use the same comparison. Entries
 * hold plain pointers to commands and tree records, so the table has to be rebuilt whenever the
 * command lists change.
 */
#include "QvHpCommandTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace QvOrvane {
namespace {
constexpr uint32_t kHpFollowBits = CmdTree::QMARK | CmdTree::HDR | CmdTree::UNIT | CmdTree::MESS;

// Folds ASCII letters only, independent of locale. Taking an unsigned char keeps bytes from 0x80
// up positive, so they order after the letters.
int Lower(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The text as a NUL-terminated buffer of at most 16 significant bytes.
struct SKeyText {
    // One byte more than a key and zeroed, so the text is terminated even when it was cut at 16
    // bytes.
    char text[SHpCmdTableEntry::kKeySize + 1] = {};
    explicit SKeyText(std::string_view t) noexcept
    {
        const std::size_t n = std::min(t.size(), SHpCmdTableEntry::kKeySize);
        std::memcpy(text, t.data(), n);
    }
};
}  // namespace

int CHpCommandTable::CompareNoCase(const char* a, const char* b, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = Lower(static_cast<unsigned char>(a[i]));
        const int cb = Lower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        // Bytes behind a common NUL are not compared. AB against abc is negative over 16 bytes, as
        // NUL sorts before c, but 0 over 2 bytes, which is how HasLongerKey tests for a beginning.
        if (ca == 0)
            return 0;
    }
    return 0;
}

// A command with a child group is keyed by its capitals, a leaf by its long form. The pointer
// leads into the string stored in the command and ends with it.
const char* CHpCommandTable::HpKey(FlatTable::CCommand& command)
{
    if (command.GetHpKey().IsEmpty()) {
        const bool hasChildren = command.GetSet() != nullptr && command.GetRecord() >= 0 &&
                                 command.GetSet()->GetTree().records[command.GetRecord()].Hdr.SubStart != 0;
        command.SetHpKey(hasChildren ? command.GetMnemonic().GetCapitals() : command.GetMnemonic().GetLongForm());
    }
    return command.GetHpKey().c_str();
}

void CHpCommandTable::Build(std::map<FlatTable::String, FlatTable::CommandList>& lists)
{
    std::vector<FlatTable::CCommand*> collected;
    for (auto& [name, commands] : lists) {
        if (commands.size() < 2)
            continue;
        for (uint64_t child : commands[1].GetChildren()) {
            FlatTable::CCommand& c = commands[child];
            if (c.GetSet() == nullptr || c.GetRecord() < 0)
                continue;
            const SCmdHeaderRow& row = c.GetSet()->GetTree().records[c.GetRecord()].Hdr;
            // A node with a child group can be sent itself only if one of these follow bits is
            // set, otherwise it stays out of the table.
            if (row.SubStart == 0 || (row.Follow & kHpFollowBits) != 0)
                collected.push_back(&c);
        }
    }
    Reserve(collected.size());
    for (std::size_t i = 0; i < collected.size(); ++i) {
        FlatTable::CCommand& c = *collected[i];
        Entry& e = m_pEntries[i];
        const CMD_SET_RECORD* records = c.GetSet()->GetTree().records;
        // Record 0 serves as the fallback row, so only an index above 0 counts as an extended one.
        const bool extended = (c.GetFollow() & CmdTree::NSUFF_EXT) != 0 && c.GetSuffixRecord() > 0;
        e.suffixRow = extended ? &records[c.GetSuffixRecord()] : &records[0];
        e.command = &c;
        const char* key = HpKey(c);
        std::memset(e.key, 0, sizeof e.key);
        // The NUL is copied only if it fits: a 5-byte key copies 6 bytes, a 16-byte key copies 16
        // and has no terminator. Comparisons of stored keys must therefore be bounded by kKeySize.
        std::memcpy(e.key, key, std::min(std::strlen(key) + 1, Entry::kKeySize));
    }
    Sort();
}

void CHpCommandTable::Reserve(std::size_t count)
{
    // The new entries are uninitialized, so Build has to fill every field of each. For count 0
    // both ends are null and the range is empty.
    m_pEntries = count == 0 ? nullptr : std::shared_ptr<Entry[]>(new Entry[count]);
    m_uCount = count;
    m_pEnd = m_pEntries.get() + count;
}

void CHpCommandTable::Sort()
{
    if (m_uCount < 2)
        return;
    // qsort moves entries as raw bytes, so Entry must stay trivially copyable. The order of equal
    // keys is unspecified, and Find may return any of them.
    std::qsort(m_pEntries.get(), m_uCount, sizeof(Entry), [](const void* a, const void* b) {
        return CompareNoCase(static_cast<const Entry*>(a)->key, static_cast<const Entry*>(b)->key, Entry::kKeySize);
    });
}

const SHpCmdTableEntry* CHpCommandTable::Find(std::string_view text) const noexcept
{
    if (m_uCount == 0)
        return nullptr;
    const SKeyText key(text);
    return static_cast<const Entry*>(
        std::bsearch(key.text, m_pEntries.get(), m_uCount, sizeof(Entry), [](const void* k, const void* e) {
            return CompareNoCase(static_cast<const char*>(k), static_cast<const Entry*>(e)->key, Entry::kKeySize);
        }));
}

bool CHpCommandTable::HasLongerKey(const Entry* from, std::string_view text) const noexcept
{
    if (from == nullptr)
        return false;
    const SKeyText key(text);
    // From AB with text ABC, the entry AB itself fails and sorts lower, so the loop goes on. ABCD
    // then matches over 3 bytes and gives true, while ABD would sort higher and give false.
    const std::size_t n = std::min(text.size(), Entry::kKeySize);
    for (const Entry* e = from; e < m_pEnd; ++e) {
        if (CompareNoCase(e->key, key.text, n) == 0)
            return true;
        if (CompareNoCase(e->key, key.text, Entry::kKeySize) > 0)
            return false;
    }
    return false;
}

}  // namespace QvOrvane
