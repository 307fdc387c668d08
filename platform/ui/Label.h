#pragma once
// A static text: it takes no focus. A wrapping label breaks a text too long for its maximum width at its
// spaces and after each "/", so a long path shows whole, folder by folder, on as many lines as it needs.
#include <QLabel>
#include <QString>

class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    QString stringValue() const { return stringValue_; }
    void setStringValue(const QString& value);

    void setWraps(bool wraps);
    // Makes the label as large as its text needs: one line up to the maximum width, then more lines.
    void sizeToFit();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void showValue();

    QString stringValue_;
};
