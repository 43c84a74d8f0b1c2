#pragma once

#include <QFont>
#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "invoice/invoice_model.h"

class QTextDocument;
class QThread;

// How the preview page links an embedded attachment: this prefix and the attachment's index.
inline constexpr const char* kPreviewAttachmentLink = "anlage:";

// The preview of one invoice text, ready to be shown: the invoice read from the text and its page as a document
// of its own, set up but not laid out (the window lays out what it shows); or the reader's message.
struct PreparedPreview
{
    Invoice invoice;
    std::unique_ptr<QTextDocument> page;
    std::string error; // Windows-1252; empty when the text was read
};

// The page of an invoice as a document of its own, in this font, not laid out yet. Any thread may call it.
std::unique_ptr<QTextDocument> previewDocument(const Invoice& invoice, const QFont& font);

// Reads the writer's text and sets up its page; a text the reader refuses gives its message. Any thread may
// call it.
PreparedPreview preparePreview(const std::string& invoiceText, const QFont& font);

// Prepares the preview of the invoice the window would write now on a thread of its own while the user pauses,
// so that the tab "Vorschau" only has to lay out what it shows. One text at a time: a text asked for while
// another is under way follows it, and only the newest such text.
class PreviewPreparation : public QObject
{
    Q_OBJECT
public:
    explicit PreviewPreparation(QObject* parent = nullptr);
    ~PreviewPreparation() override; // waits for the text under way

    // Prepares this text unless it is ready or under way already.
    void prepare(std::string invoiceText, const QFont& font);
    // The preview of exactly this text, waiting for it while it is under way; nothing when it was not asked
    // for. What is taken is no longer kept.
    std::optional<PreparedPreview> take(const std::string& invoiceText);

    [[nodiscard]] bool isBusy() const { return m_thread != nullptr; }
    [[nodiscard]] bool isReady() const { return m_ready.has_value(); }

private:
    void start(std::string invoiceText, const QFont& font);
    void collect(unsigned generation);

    QThread* m_thread = nullptr;
    unsigned m_generation = 0; // counts the texts started
    std::string m_runningText;
    std::shared_ptr<PreparedPreview> m_running; // written by the thread, read after it has ended
    std::optional<std::string> m_nextText;
    QFont m_nextFont;
    std::string m_readyText;
    std::optional<PreparedPreview> m_ready;
};
