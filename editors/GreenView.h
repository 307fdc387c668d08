#pragma once
// A view that fills itself with pure green.
#include "platform/ui/View.h"

class GreenView : public View {
    Q_OBJECT
public:
    explicit GreenView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
