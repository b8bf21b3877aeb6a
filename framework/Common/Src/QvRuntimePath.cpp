/*
 * Finds runtime directories through the embedded shell and rewrites paths for this platform.
 * ExpandRuntimePath first replaces a leading placeholder by its directory, then unifies the
 * separators over the whole result.
 */
#include "QvRuntimePath.h"

#include <cstring>

#include "Platform/QvPathSeparator.h"
#include "QvEmbeddedShell.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// The separator of the paths written for the other platform.
constexpr char kForeignSeparator = '\\';

struct SPlaceholder {
    const char* m_pText;
    int32_t m_nKind;
};

// Chosen by the letter behind '@'.
const SPlaceholder* FindPlaceholder(char letter)
{
    static const SPlaceholder kPlaceholders[] = {
        {"@DATA", RuntimeDir_Data}, {"@KEYS", RuntimeDir_Keys},   {"@LOG", RuntimeDir_Log},
        {"@TEMP", RuntimeDir_Temp}, {"@UD", RuntimeDir_UserData},
    };
    // One letter is enough because the second characters D, K, L, T and U all differ. The caller
    // still has to compare the full placeholder.
    for (const SPlaceholder& placeholder : kPlaceholders) {
        if (placeholder.m_pText[1] == letter) {
            return &placeholder;
        }
    }
    return nullptr;
}

bool IsSeparator(char c)
{
    return c == QvPlatform::kPathSeparator || c == kForeignSeparator;
}

}  // namespace

bool GetRuntimeDir(int32_t kind, std::string& directory)
{
    directory.clear();
    return CEmbeddedShell::GetRuntimeDir(kind, directory);
}

bool GetRuntimeDir(int32_t kind, QvUtilityLib::CQvStringEx<64>& directory)
{
    directory.Clear();
    std::string text;
    const bool result = CEmbeddedShell::GetRuntimeDir(kind, text);
    directory.Assign(text.c_str(), text.c_str() + text.size());
    return result;
}

void ExpandRuntimePath(QvUtilityLib::CQvStringEx<64>& path)
{
    std::string text(path.c_str(), path.ByteLength());
    // The shortest placeholder, "@UD", has three characters.
    if (text.size() >= 3 && text[0] == '@') {
        if (const SPlaceholder* pPlaceholder = FindPlaceholder(text[1])) {
            const size_t length = std::strlen(pPlaceholder->m_pText);
            // The name must end the text or be followed by a separator, so "@LOG/a" is expanded
            // but "@LOGS/a" is left alone.
            if (text.compare(0, length, pPlaceholder->m_pText) == 0 &&
                (text.size() == length || IsSeparator(text[length]))) {
                std::string directory;
                if (!GetRuntimeDir(pPlaceholder->m_nKind, directory)) {
                    QV_SYSTEM_ERROR("GetRuntimeDir(eRuntimeDir, sDir)", nullptr, "", -1);
                }
                // The rest may begin with its own separator; the loop below merges the two. With
                // '/' as separator and "/var/log" as directory, "@LOG\a" becomes "/var/log/\a"
                // here and "/var/log/a" at the end.
                text = directory + QvPlatform::kPathSeparator + text.substr(length);
            }
        }
    }
    std::string expanded;
    expanded.reserve(text.size());
    // The first two characters are exempt from merging, so "//srv//x" becomes "//srv/x" and keeps
    // its leading pair.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = IsSeparator(text[i]) ? QvPlatform::kPathSeparator : text[i];
        // A run of separators becomes one; only a leading pair stays.
        if (c == QvPlatform::kPathSeparator && i > 1 && !expanded.empty() &&
            expanded.back() == QvPlatform::kPathSeparator) {
            continue;
        }
        expanded.push_back(c);
    }
    path.Assign(expanded.c_str(), expanded.c_str() + expanded.size());
}

}  // namespace QvOrvane
