#include "VelmaraSetlistTableCellView.h"

VelmaraSetlistTableCellView::VelmaraSetlistTableCellView(QWidget* parent)
    : QWidget(parent)
{
}

void VelmaraSetlistTableCellView::setSongTitleTextField(TextField* field)
{
    hold(field);
    songTitleTextField_.store(field);
}

void VelmaraSetlistTableCellView::setSongProgChangeTextField(TextField* field)
{
    hold(field);
    songProgChangeTextField_.store(field);
}

void VelmaraSetlistTableCellView::hold(TextField* field)
{
    // A field already placed inside the cell view stays where it is.
    if (field && !isAncestorOf(field))
        field->setParent(this);
}
