#pragma once

// Ending processes of this computer as administrator: pkexec (polkit) runs the program's helper
// zarvik-terminate as root, which ends exactly the processes it is given with the same checks
// as the program's own batch (terminate_request.h). polkit asks the user through the desktop's
// authentication agent; the window keeps painting meanwhile.

#include "platform/management/procfs/process_object.h"

#include <QByteArrayView>
#include <QString>

namespace zarvik::wmi {

class PkexecTerminator : public AdministratorTerminator {
public:
    // helper: the absolute path of zarvik-terminate.
    explicit PkexecTerminator(QString helper, QString pkexec = QStringLiteral("/usr/bin/pkexec"));

    // Empty (this computer) when pkexec and the helper are there and the program is not root.
    std::optional<QString> computer() override;
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override;

private:
    QString helper_;
    QString pkexec_;
};

// Why pkexec did not run the helper, or the helper refused, in a few words for the user: from
// pkexec's exit status (126 when the user dismissed the dialog, 127 when it was refused or
// failed) and the words it wrote to standard error.
QString pkexecFailureReason(int exitCode, QByteArrayView standardError);

}  // namespace zarvik::wmi
