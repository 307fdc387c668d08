#pragma once
// A view that fills itself with a flat dark grey.
#include "platform/ui/View.h"

class redView : public View {
    Q_OBJECT
public:
    explicit redView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
