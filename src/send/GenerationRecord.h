#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <optional>

namespace vt {

class OutboxWriteQueue;

// How far a generation run of one message has got, kept beside its Outbox
// files (".generation-<message key>" in the Outbox) while the run goes on,
// so a run cut short by a crash or a kill can be continued without making any
// member's message twice. Members are known by their place in the members
// query (1 = first); the addresses up to the place reached are summed into a
// digest, so a list that changed meanwhile is noticed.
struct GenerationMark {
    QString messageKey;
    QString run;        // the tag the Message-IDs of the run begin with
    quint64 secret = 0; // hides each member's place in its Message-ID
    long reached = 0;   // members 1..reached each have a file on disk or were logged
    quint64 digest = 0; // of the addresses of members 1..reached
    // Members beyond reached whose files were found (by place, with their
    // recipient): kept in the mark once the files may be sent away.
    QHash<long, QString> made;
};

// The mark of an unfinished run of the message in the Outbox folder; nullopt
// when there is none (or it cannot be read).
std::optional<GenerationMark> LoadGenerationMark(const QString& outbox, const QString& messageKey);
// Written under a temporary name, flushed and renamed. Throws VtError.
void SaveGenerationMark(const QString& outbox, const GenerationMark& mark);
// Removes the mark of the message; true when none is left.
bool RemoveGenerationMark(const QString& outbox, const QString& messageKey);
// Before the Outbox is sent: every unfinished run's mark takes in the files
// the run made after it, so a continuation never makes them again once they
// are gone. Throws VtError when a mark cannot be written.
void SettleGenerationMarks(const QString& outbox);

// The record keeping of one generation run: a new run, or the continuation
// of an interrupted one.
class GenerationRecord {
public:
    // Continues the run of the message's mark when continuing and there is
    // one, else begins a new run.
    GenerationRecord(const QString& outbox, const QString& messageKey, bool continuing);
    bool continuing() const { return m_continuing; }
    // A new run: writes its first mark before any file is made. A continued
    // run: finds the files the run made after its last mark.
    void start();
    // Called for every member in order, with its address as the table holds
    // it; true when the interrupted run has already made or logged the member.
    // Throws VtError when the members are no longer those of the run.
    bool settled(long position, const QString& address);
    // The Message-ID of the member's message: the run's tag and the member's
    // hidden place, so the file can be told after a kill.
    QString messageId(long position, const QString& wireSender) const;
    // After the member was made (queued on writer) or logged: now and then a
    // new mark follows the files, written once they are on the device.
    void passed(long position, OutboxWriteQueue& writer);
    // The run is done: its mark is removed. Throws VtError when a continued
    // run found fewer members than were reached.
    void finish(long members);
    // Files of the interrupted run found in the Outbox and left as they are.
    int kept() const { return m_kept; }
    // The mark with the files found by start.
    const GenerationMark& mark() const { return m_mark; }

    // How often a mark is written (1 s); tests make it shorter.
    static void setMarkInterval(int ms);

private:
    [[noreturn]] void changedList() const;

    QString m_outbox;
    GenerationMark m_mark;
    bool m_continuing = false;
    long m_reachedBefore = 0;        // the continued run's mark
    quint64 m_digestBefore = 0;
    quint64 m_digest;                // of the addresses passed so far
    QElapsedTimer m_lastMark;
    int m_kept = 0;
};

} // namespace vt
