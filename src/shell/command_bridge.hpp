// The one object the page reaches the program through.
//
// The page calls `invoke(id, name, args)` over the web channel; the reply
// comes back as the signal `replied(id, ok, text)`: ok with the reply's JSON
// text, or not ok with the refusal sentence. Everything public here is
// callable from the page, so it stays this narrow.
//
// Commands run one at a time, in the order invoked, on a command thread of
// their own, so a slow server request never freezes the window; the runner's
// tasks each run on a worker thread of their own, beside the others. Answers are
// handed back to the user-interface thread through queued calls. Create, use
// and destroy the bridge on the user-interface thread; a command still
// running when it goes is left to finish on its own and its answer dropped.
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "shell/command_runner.hpp"

namespace tidemark::shell {

struct BridgeShared;

class CommandBridge final : public QObject {
    Q_OBJECT
public:
    explicit CommandBridge(std::shared_ptr<CommandRunner> runner, QObject* parent = nullptr);
    ~CommandBridge() override;

    Q_INVOKABLE void invoke(int id, const QString& name, const QString& args);

signals:
    void replied(int id, bool ok, const QString& text);

private:
    std::shared_ptr<BridgeShared> shared_;
};

}  // namespace tidemark::shell
