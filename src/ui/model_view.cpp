#include "ui/model_view.h"

#include "model/app_model.h"

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

namespace tessaron {

ModelView::ModelView(AppModel &model, QWidget *parent) : QWidget(parent), model_(model) {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
}

void ModelView::observe() {
    connect(&model_, &AppModel::changed, this, &ModelView::sync);
    sync();
}

void ModelView::detach() {
    disconnect(&model_, nullptr, this, nullptr);
}

void ModelView::setBody(QWidget *body) {
    auto *root = static_cast<QBoxLayout *>(layout());
    if (body_) {
        for (ModelView *inner : body_->findChildren<ModelView *>())
            inner->detach();
        root->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = body;
    root->insertWidget(0, body_);
    // A layout shows a widget added to a visible parent only later, from the event loop; until then it
    // counts for nothing, and a window sized to the content now (the status window) comes out too small.
    if (isVisible())
        body_->show();
}

void ModelView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Colours are taken from the palette when a body is built: a new palette needs a new body.
    if (event->type() == QEvent::PaletteChange && body_) {
        stale_ = true;
        sync();
    }
}

} // namespace tessaron
