#pragma once

// What ssh asks through its askpass helper. ssh runs the helper with its prompt as the one
// argument and reads the answer from the helper's standard output; a helper that exits with a
// non-zero status refuses. SSH_ASKPASS_PROMPT says what kind of answer ssh wants when it is not
// free text ("confirm" for a permission ssh itself asks, "none" for a note). A prompt may hold
// the remote server's words (keyboard-interactive authentication, which ssh marks with a leading
// "(user@host) "): they never make a question look like one of ssh's own.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace zarvik::askpass {

enum class AskpassKind : std::uint8_t {
    Secret,   // a password or passphrase: typed, never shown
    Confirm,  // a yes-or-no question, such as whether to trust a host key not known yet
    Notice,   // a note to acknowledge (for example: touch the security key)
};

struct AskpassQuestion {
    AskpassKind kind = AskpassKind::Secret;
    QString text;  // ssh's own words, fingerprint included, trailing blanks removed
};

// The question for ssh's prompt argument and the SSH_ASKPASS_PROMPT value ("" when unset).
AskpassQuestion askpassQuestion(const QString& prompt, const QString& hint);

// What the helper writes for a question answered yes (or a secret typed): ssh reads one line.
QByteArray askpassAnswer(const AskpassQuestion& question, const QString& typed);

}  // namespace zarvik::askpass
