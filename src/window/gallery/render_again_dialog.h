#pragma once
// "Render Again…": the size to render the frame at; empty fields keep the
// batch's.

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class RenderAgainDialog;
}

class RenderAgainDialog : public QDialog {
    Q_OBJECT
public:
    explicit RenderAgainDialog(QWidget* parent = nullptr);
    ~RenderAgainDialog() override;

    QString width() const;
    QString height() const;

private:
    std::unique_ptr<Ui::RenderAgainDialog> ui;
};
