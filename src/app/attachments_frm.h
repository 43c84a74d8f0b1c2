#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "rules/xml_exception.h"

class AutoFields;
class HelpBubble;
class HtmlLabel;
class TAttachmentList;
class InvoicePage;
class OwnDataPage;
class PreviewPage;
class OrderSession;
enum class ReloadOutcome;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
struct FieldMark;
struct FormValues;

// The editor window: the order that Kalmora has open, the fields an XRechnung needs beyond it, the check of
// every field while it is typed and the main button that generates the file. A front end over an
// OrderSession: it copies between the session's form values and its controls and leaves loading, the
// invoice and the files to the session.
class TAttachmentsFrm : public QWidget
{
    Q_OBJECT
public:
    enum class EditState
    {
        Clean = 0,
        Loading = 1,
        Modified = 2
    };
    // How the window loads its order once it is shown; raises the load's error.
    using Loader = std::function<void(OrderSession&)>;
    // A step at the end of every successful load, once the fields show the order; raises a load error.
    using FinalLoadStep = std::function<void()>;

    // A window over session, loading through loader (Kalmora by default) once it is shown.
    explicit TAttachmentsFrm(OrderSession& session, Loader loader = {}, QWidget* parent = nullptr);
    ~TAttachmentsFrm() override;

    // Sets the step that ends the load (Kalmora's button registration in the program).
    void setFinalLoadStep(FinalLoadStep step) { m_finalLoadStep = std::move(step); }

    [[nodiscard]] EditState editState() const { return m_state; }
    // The message of the last failed field check; empty when the last check passed.
    [[nodiscard]] const QString& errorText() const { return m_errorText; }
    // The control of a field slot; null for the slots without one.
    [[nodiscard]] QWidget* slotControl(int slot) const;

    // Shows form values in the controls. Outside loading every changed text is checked.
    void setFormValues(const FormValues& form);
    // Copies the controls into form values.
    void storeFormValues(FormValues& form) const;

    // The generate step: the session writes the file and its companions; the file goes to the clipboard and
    // the file manager, and the window closes. A rejected value is marked on its page and reported. True when
    // the run completed (the window closes); false when it was refused, failed or the send dialog was cancelled.
    bool generate();
    // A second start for an order asks the running windows to come back: reloads when Kalmora still has this
    // order open, then flashes and comes to the front. Ignored (nullopt) while a dialog is open or before the
    // order is loaded; otherwise what the reload found.
    std::optional<ReloadOutcome> reactivate();

Q_SIGNALS:
    // The load sequence ended: the window shows the order (ok), or it showed the error and closes.
    void loadFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBottomBar(class QVBoxLayout* layout);
    void buildTabRow(class QVBoxLayout* layout);
    void wireControls();
    void load();
    void failLoad(const char* message);
    void showOrderLabels();
    void fitHintLabel();
    void checkField(int slot);
    void runCheck(int slot, bool takeFocus);
    void showMark(const FieldMark& mark, bool takeFocus);
    void markField(int slot, const std::string& message, QWidget* control, bool takeFocus);
    void showErrorLabel();
    void setModified();
    [[nodiscard]] bool refuseCharactersOutsideCp1252();
    void checkNotes();
    void keepTypedValues();
    void onHeaderAnchor(const QString& anchor);
    void onFileLabelAnchor(const QString& anchor);
    void editDelivery();
    void pointUserSettingsAtProgramFolder();
    void showAbout();
    void showPage(int index);
    void refreshPreview();
    // The session writes the format of the combo box; the page "Vorschau" names the file.
    void applyFormat();
    void preparePreviewAhead();
    [[nodiscard]] std::optional<std::pair<int, QString>> fieldOutsideCp1252() const;
    void showPreviewRefusal(const QString& message, int slot);
    void showFieldOfSlot(int slot);
    void bringToFront();

    OrderSession& m_session;
    Loader m_loader;
    FinalLoadStep m_finalLoadStep;
    EditState m_state = EditState::Loading;
    bool m_loadPosted = false;
    QString m_errorText;
    std::array<QWidget*, kFieldSlotCount> m_slotControls{};

    QStackedWidget* m_pages;
    InvoicePage* m_invoicePage;
    OwnDataPage* m_ownDataPage;
    PreviewPage* m_previewPage;
    QPushButton* m_tabInvoice;
    QPushButton* m_tabOwnData;
    QPushButton* m_tabPreview;
    QString m_previewMessage;       // the writer's refusal the preview shows
    std::string m_shownPreviewText; // the invoice the page "Vorschau" shows; empty while it shows a refusal
    QString m_shownPreviewFile;     // that invoice's file name
    class PreviewPreparation* m_previewPreparation;
    class QTimer* m_previewPause; // runs from the last change until the user pauses
    HtmlLabel* m_hintLabel;
    QString m_hintName; // the order's display name; null until an order is loaded
    HtmlLabel* m_aboutLink;
    HtmlLabel* m_fileLabel;
    QLabel* m_errorLabel;
    QWidget* m_errorHolder; // the error label's place, shared with the file label
    QCheckBox* m_mail;
    QComboBox* m_format; // the format of the invoice file, kept per buyer
    QPushButton* m_generate;
    TAttachmentList* m_attachmentList;
    HelpBubble* m_helpBubble;
    AutoFields* m_autoFields;
};
