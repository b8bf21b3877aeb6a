#pragma once
// Process-wide logger of the handler. It hands out the normal and the debug log, each
// already carrying the "minute:second:millisecond:" prefix of the current UTC time; a
// caller writes the rest of the line and ends it. Without streams of the caller the
// logger writes to its own file "QV-ZURODirizoz.log" in the current directory.
// Not synchronised: the library is used by one thread at a time.

#include <iosfwd>
#include <string>
#include <string_view>

namespace QVZURODirizoz {

class CLogger {
public:
    static CLogger* getInstance();

    CLogger(const CLogger& other);
    CLogger& operator=(const CLogger&) = delete;

    // A non-null stream becomes the normal (debug) log; null leaves the current one.
    void setNormalStream(std::ostream* stream);
    void setDebugStream(std::ostream* stream);

    // Forgets the stream in every role it holds, so that nothing is written to it any
    // more; the next use of that role falls back as if no stream had been handed in.
    // Called by an owner before it destroys a stream it handed in; a facade does so for
    // its streams when it is destroyed. True when the logger held the stream in a role.
    bool releaseStream(const std::ostream* stream);

    // Whether a stream (handed in, taken over or the own file) serves the role.
    bool hasNormalStream() const { return m_normalStream != nullptr; }
    bool hasDebugStream() const { return m_debugStream != nullptr; }

    std::ostream& getNormal();
    std::ostream& getDebug();
    // The debug log with the stamp the thread's last line got, for the further lines of
    // one record written at once: no clock is read.
    std::ostream& getDebugOfSameMoment();
    // The same two for a caller that writes the stamp itself at the start of its line's
    // text: the stamp is handed back instead of written, valid until the thread's next one.
    std::ostream& getDebugUnstamped(std::string_view& stamp);
    std::ostream& getDebugOfSameMomentUnstamped(std::string_view& stamp);

    // Gives a log stream its owner prepares (the own file, the C interface's files) the
    // fast number formatting; the texts stay those of the classic locale.
    static void useLogNumberFormat(std::ostream& stream);

    // Lines end with '\n' on the busy paths; an operation flushes both logs once when it
    // ends, and an error line flushes at once.
    void flush();

    // While one is alive, flush() only notes that it was asked; the last one to end does
    // that flush. An owner that runs several operations as one (a call of the C interface
    // that logs lines of its own around them) holds one, so that all lines leave together.
    class FlushHold {
    public:
        FlushHold();
        ~FlushHold();
        FlushHold(const FlushHold&) = delete;
        FlushHold& operator=(const FlushHold&) = delete;
    };

    // False when the debug log is a stream without a buffer (a null sink): a caller may
    // then leave out the formatting of its dumps. True before the debug log is chosen.
    bool debugWanted() const;

private:
    CLogger();

    void openOwnFile();

    std::ostream* m_normalStream;
    std::ostream* m_debugStream;
    std::ofstream* m_ownFile;
    std::string m_fileName;
    int m_flushHolds = 0;
    bool m_flushAsked = false;

    static CLogger* instance;
};

}  // namespace QVZURODirizoz
