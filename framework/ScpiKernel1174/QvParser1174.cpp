/*
 * Parses at most one command per call. RunParser reads at a growing offset and collects
 * upper-cased bytes until MatchCommand finds a name, rules every name out or asks for more.
 * Consume moves finished bytes from the collection into a count, and that count is discarded from
 * the input on leaving. Bytes still collected then, such as an unknown name, stay in the input for
 * the next parser.
 */
#include "QvParser1174.h"

#include "QvCommandTable1174.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// What the collected bytes say.
enum class EMatch { NeedMore, Matched, NotTaken };

// Tests the collected bytes against each row. "&GT" asks for more because &GTL, &GTR and &GTM
// begin with it, "&GTL" matches, and "*" is not taken at the first byte. ppCommand is set only on
// a match.
EMatch MatchCommand(const std::string& collected, const SCommand1174** ppCommand)
{
    bool needMore = false;
    for (const SCommand1174& row : GetCommandTable1174()) {
        const std::string_view name(row.m_pszName);
        if (name.size() <= collected.size()) {
            if (collected.compare(0, name.size(), name) == 0) {
                *ppCommand = &row;
                return EMatch::Matched;
            }
        } else if (name.compare(0, collected.size(), collected) == 0) {
            needMore = true;
        }
    }
    return needMore ? EMatch::NeedMore : EMatch::NotTaken;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

CParser1174::CParser1174(IQVInterfaceBase* pOwner) : m_pOwner(pOwner)
{
    m_Collected.reserve(64);
}

void* CParser1174::GetInterface(int32_t id)
{
    // With an owner, each lookup goes to it, so the kernel's own parser also leads to the kernel's
    // other interfaces. Clones have no owner and answer below.
    if (m_pOwner != nullptr) {
        return m_pOwner->GetInterface(id);
    }
    if (id == QvIID_IQVInterfaceBase) {
        return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiParser*>(this));
    }
    if (id == QvIID_IQVScpiParser) {
        return static_cast<IQVScpiParser*>(this);
    }
    return nullptr;
}

void CParser1174::Consume(uint64_t count)
{
    m_Collected.erase(0, count);
    m_uConsumed += static_cast<uint32_t>(count);
}

int32_t CParser1174::RunParser(IQVScpiInputBuffer* pIInputBuffer, IQVScpiOutputBuffer* pIOutputBuffer)
{
    if (pIInputBuffer == nullptr) {
        QV_SYSTEM_ERROR("pIInputBuffer != NULL", this, "Null pointer detected (pIInputBuffer)", -3);
    }
    if (pIOutputBuffer == nullptr) {
        QV_SYSTEM_ERROR("pIOutputBuffer != NULL", this, "Null pointer detected (pIOutputBuffer)", -3);
    }
    m_uConsumed = 0;
    m_Collected.clear();
    uint64_t offset = 0;
    int32_t result = QvScpiParser_NotTaken;
    for (;;) {
        // Match what is collected; a read only when a name may still come.
        if (!m_Collected.empty()) {
            const char first = m_Collected.front();
            // Must come before the test for bytes below 33, which would skip the line feed as a
            // blank and read on into the next message.
            if (first == '\n') {
                Consume(1);
                result = QvScpiParser_MessageComplete;
                break;
            }
            // The cast keeps bytes from 0x80 up from counting as negative where char is signed;
            // they would then be skipped as blanks.
            if (first == ';' || static_cast<unsigned char>(first) < 33) {
                Consume(1);
                continue;
            }
            const SCommand1174* pCommand = nullptr;
            const EMatch match = MatchCommand(m_Collected, &pCommand);
            if (match == EMatch::NotTaken) {
                result = QvScpiParser_NotTaken;
                break;
            }
            if (match == EMatch::Matched) {
                // Consumed before execution, so a refused or unsupported command is also removed
                // from the input. For " ;&gtl" the count is 2 + 4 = 6.
                Consume(std::string_view(pCommand->m_pszName).size());
                result = ExecuteTraced(*pCommand, pIOutputBuffer);
                if (result == QvScpiInput_DeviceClear) {
                    // The device clear has emptied the input; nothing of this
                    // message (a following command included) is left to run.
                    pIInputBuffer->Discard(~uint64_t{0}, 1);
                    return QvScpiParser_MessageComplete;
                }
                break;
            }
        }
        char byte = 0;
        uint64_t read = 0;
        const int32_t readResult = pIInputBuffer->Read(offset, 1, &byte, &read);
        if (readResult != 0) {
            // After a device clear the input is gone already.
            if (readResult != QvScpiInput_DeviceClear && m_uConsumed != 0) {
                pIInputBuffer->Discard(m_uConsumed, 0);
            }
            return readResult;
        }
        if (read == 0) {
            // The message ended: everything consumed is a finished message;
            // a started name (or foreign bytes) is left to the next parser.
            result = m_Collected.empty() ? QvScpiParser_MessageComplete : QvScpiParser_NotTaken;
            break;
        }
        m_Collected.push_back(UpperAscii(byte));
        ++offset;
    }
    // Applies to input that is not taken as well: of " *IDN?" the blank is discarded and "*IDN?"
    // remains.
    if (m_uConsumed != 0) {
        pIInputBuffer->Discard(m_uConsumed, 0);
    }
    return result;
}

}  // namespace QvOrvane
