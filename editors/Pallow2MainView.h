#pragma once
// The main window's content view: a plain view.
#include "platform/ui/View.h"

class Pallow2MainView : public View {
    Q_OBJECT
public:
    using View::View;
};
