#include "app/preview_preparation.h"

#include <QTextDocument>
#include <QThread>

#include <exception>

#include "preview/preview_html.h"
#include "preview/preview_reader.h"

std::unique_ptr<QTextDocument> previewDocument(const Invoice& invoice, const QFont& font)
{
    auto document = std::make_unique<QTextDocument>();
    // Laid out by the window that shows it, at its width: reading the page lays out nothing.
    document->setLayoutEnabled(false);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    // Positions in tables of 10 rows: the browser lays out the first screens at once and the rest afterwards,
    // a table at a time.
    document->setHtml(QString::fromStdString(previewHtml(invoice, PreviewHtmlOptions{kPreviewAttachmentLink, 10})));
    return document;
}

PreparedPreview preparePreview(const std::string& invoiceText, const QFont& font)
{
    PreparedPreview prepared;
    try {
        prepared.invoice = readPreviewText(invoiceText);
        prepared.page = previewDocument(prepared.invoice, font);
    } catch (const std::exception& error) {
        prepared = PreparedPreview{};
        prepared.error = error.what();
    }
    return prepared;
}

PreviewPreparation::PreviewPreparation(QObject* parent) : QObject(parent) {}

PreviewPreparation::~PreviewPreparation()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void PreviewPreparation::prepare(std::string invoiceText, const QFont& font)
{
    if (m_ready && m_readyText == invoiceText)
        return;
    if (m_thread) {
        if (m_runningText == invoiceText)
            m_nextText.reset();
        else {
            m_nextText = std::move(invoiceText);
            m_nextFont = font;
        }
        return;
    }
    start(std::move(invoiceText), font);
}

std::optional<PreparedPreview> PreviewPreparation::take(const std::string& invoiceText)
{
    if (m_thread && m_runningText == invoiceText)
        collect(m_generation);
    if (!m_ready || m_readyText != invoiceText)
        return std::nullopt;
    std::optional<PreparedPreview> taken = std::move(m_ready);
    m_ready.reset();
    m_readyText.clear();
    return taken;
}

void PreviewPreparation::start(std::string invoiceText, const QFont& font)
{
    m_runningText = std::move(invoiceText);
    m_running = std::make_shared<PreparedPreview>();
    const unsigned generation = ++m_generation;
    QThread* const home = thread();
    // The thread works on copies; the page it sets up belongs to this object's thread when it is done.
    m_thread = QThread::create([result = m_running, text = m_runningText, font, home, generation, this] {
        *result = preparePreview(text, font);
        if (result->page)
            result->page->moveToThread(home);
        // Dropped unseen when this object is gone by then: its destructor waits for the thread instead.
        QMetaObject::invokeMethod(
            this, [this, generation] { collect(generation); }, Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

void PreviewPreparation::collect(unsigned generation)
{
    if (!m_thread || generation != m_generation)
        return; // collected already, when it was taken while under way
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_ready = std::move(*m_running);
    m_readyText = std::move(m_runningText);
    m_running.reset();
    m_runningText.clear();
    if (m_nextText) {
        std::string next = std::move(*m_nextText);
        m_nextText.reset();
        start(std::move(next), m_nextFont);
    }
}
