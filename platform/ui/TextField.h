#pragma once
// A one-line text: an editable field or, when not editable, a label without a frame. An editable field
// sends its action when Return is pressed, or at every edit when it is continuous (a search field).
#include "Control.h"

#include <QLineEdit>

class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    QString stringValue() const { return text(); }
    void setStringValue(const QString& value) { setText(value); }

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    void setContinuous(bool continuous) { continuous_ = continuous; }

    // Makes the field as wide as its text needs.
    void sizeToFit();

    void setAction(ControlAction action) { action_ = std::move(action); }

private:
    void sendAction();

    ControlAction action_;
    bool continuous_ = false;
};
