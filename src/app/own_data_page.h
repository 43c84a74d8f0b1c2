#pragma once

#include <QWidget>

class HtmlLabel;

// The page "Ihre Daten" of the editor window: the seller's own address, tax and bank data. Its controls
// carry the object names of the field slots 14-27; the window wires them.
class OwnDataPage : public QWidget
{
    Q_OBJECT
public:
    explicit OwnDataPage(QWidget* parent = nullptr);

    HtmlLabel* header;  // "Ihre Daten: Füllen Sie alle Felder aus! ..."
    HtmlLabel* warning; // "Achtung! Wenn Sie keine Kennung ..."
};
