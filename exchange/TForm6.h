#pragma once

#include "exchange/core/Feedback.h"
#include "store/Query.h"
#include "ui/Window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace store
{
class Connection;
}

// The feedback window: the sender's details, speciality and message, stored
// in the local queue and, if the user wishes, sent at once.
class TForm6 : public ui::Dialog, private exchange::FeedbackForm
{
    Q_OBJECT
public:
    // local: the local connection; remote: the query that runs statements on
    // the project's server (the holder window's ZQuery2); messages: the
    // program's message boxes.
    TForm6(store::Connection& local, store::Query& remote, ui::Messages& messages, QWidget* parent = nullptr);

    // The message text as stored: lines separated by CR LF, none after the last.
    QString memoText() const;

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The query on the local connection.
    store::Query ZQuery1;

public slots:
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearInputs() override;
    void closeForm() override;

    ui::Messages& m_messages;
    exchange::Feedback m_feedback;
    bool m_shownOnce = false;
};
