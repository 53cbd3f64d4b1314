/*
 * Shows and edits the poses held by a RobotAlignment, which also keeps the selection, the undo
 * steps and what is unsaved. Keys, row clicks and the view's drags all end in a call on
 * alignment_; if that changes something, the panel emits a signal for the view, then redraws
 * itself from alignment_ in refresh(). alignment_ is null until open() succeeds, so the entry
 * points check it first. Saving and closing the window go through two replaceable questions.
 */
#include "app/AlignmentPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

#include <functional>

#include "app/RobotView.h"
#include "core/robot/PublishFile.h"
#include "core/robot/RobotAlignment.h"

namespace {

QLabel *addRow(QFormLayout *form, const QString &name, const char *objectName, QWidget *parent) {
    auto *value = new QLabel(QStringLiteral("--"), parent);
    value->setObjectName(QString::fromLatin1(objectName));
    value->setTextFormat(Qt::PlainText);
    form->addRow(name, value);
    return value;
}

// A step's length as one reads it: "1 mm", "1 cm", "10 cm".
QString length(double metres) {
    // Three significant digits, in millimetres below one centimetre: 0.005 gives "5 mm", while
    // 0.01 is no longer below the limit and gives "1 cm".
    return metres < 0.01 ? QStringLiteral("%1 mm").arg(metres * 1000, 0, 'g', 3)
                         : QStringLiteral("%1 cm").arg(metres * 100, 0, 'g', 3);
}

QString degrees(double value) {
    return QStringLiteral("%1°").arg(value, 0, 'g', 3);
}

}  // namespace

AlignmentPanel::AlignmentPanel(QWidget *parent)
    : QGroupBox(parent),
      undo_(new QPushButton(tr("Undo"), this)),
      save_(new QPushButton(tr("Save"), this)),
      closeQuestion_([](QWidget *parent, const QStringList &unsaved) {
          return QMessageBox::question(
              parent, tr("Unsaved Poses"),
              tr("The poses of %1 are not saved. Save them into the robot file?")
                  .arg(unsaved.join(QStringLiteral(", "))),
              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
      }),
      changedQuestion_([](QWidget *parent, const QString &file) {
          // No is the default button, so that a hasty Enter leaves the file as it is.
          return QMessageBox::question(
                     parent, tr("Robot File Changed"),
                     tr("%1 changed on the disk since it was opened. Write the aligned poses "
                        "into it as it is now? Its other changes stay.")
                         .arg(file),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
      }) {
    setObjectName(QStringLiteral("alignmentGroupBox"));
    setTitle(tr("Alignment"));
    auto *layout = new QVBoxLayout(this);
    // A row per scanner of the robot: a click selects it (again: none).
    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    layout->addLayout(rows_);
    rowGroup_ = new QButtonGroup(this);
    // An exclusive group would not let a click uncheck the checked row, which is how the selection
    // is cleared. As the group then leaves the other rows checked, refresh() unchecks them.
    rowGroup_->setExclusive(false);
    connect(rowGroup_, qOverload<QAbstractButton *>(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton *button) {
                // The button has already toggled when this signal comes, so isChecked() is the
                // state after the click.
                select(button->isChecked() ? button->property("scanner").toString() : QString());
            });
    auto *form = new QFormLayout();
    x_ = addRow(form, tr("x:"), "alignmentXLabel", this);
    y_ = addRow(form, tr("y:"), "alignmentYLabel", this);
    yaw_ = addRow(form, tr("yaw:"), "alignmentYawLabel", this);
    layout->addLayout(form);

    using robot::NudgeSize;
    // The help text takes its figures from nudgeStep() instead of repeating them as fixed text.
    const robot::NudgeStep normal = robot::nudgeStep(NudgeSize::Normal);
    const robot::NudgeStep coarse = robot::nudgeStep(NudgeSize::Coarse);
    const robot::NudgeStep fine = robot::nudgeStep(NudgeSize::Fine);
    keys_ = new QLabel(this);
    keys_->setObjectName(QStringLiteral("alignmentKeysLabel"));
    keys_->setTextFormat(Qt::PlainText);
    keys_->setText(tr("Arrows: x, y by %1; Q, E: yaw by %2\n"
                      "Shift: %3, %4; Ctrl: %5, %6\n"
                      "Drag its points to move it, with Ctrl to turn it")
                       .arg(length(normal.metres), degrees(normal.degrees), length(coarse.metres),
                            degrees(coarse.degrees), length(fine.metres), degrees(fine.degrees)));
    layout->addWidget(keys_);

    auto *buttons = new QHBoxLayout();
    undo_->setObjectName(QStringLiteral("alignmentUndoButton"));
    save_->setObjectName(QStringLiteral("alignmentSaveButton"));
    undo_->setToolTip(tr("Take back the last move (Ctrl+Z)"));
    save_->setToolTip(tr("Write the poses into the robot file (Ctrl+S)"));
    buttons->addWidget(undo_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);
    connect(undo_, &QPushButton::clicked, this, &AlignmentPanel::undo);
    connect(save_, &QPushButton::clicked, this, &AlignmentPanel::save);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("alignmentStatusLabel"));
    status_->setTextFormat(Qt::PlainText);
    // A long error wraps within the maximum width instead of widening the panel.
    status_->setWordWrap(true);
    status_->setMaximumWidth(220);
    layout->addWidget(status_);

    // This order matters: refresh() writes to the labels and buttons made above and disables the
    // actions that addShortcuts() puts into moves_.
    addShortcuts();
    refresh();
    hide();  // until a robot is opened
}

AlignmentPanel::~AlignmentPanel() = default;

// Six keys in three sizes make 18 actions, and Escape is the nineteenth in moves_. Shift+Left, for
// example, calls nudge(NudgeX, Coarse, -1). Undo, redo and save stay out of moves_, as they also
// work with no scanner selected; they check alignment_ themselves.
void AlignmentPanel::addShortcuts() {
    using robot::NudgeSize;
    using robot::PoseStep;
    struct Key {
        Qt::Key key;
        PoseStep axis;
        int direction;
    };
    const Key keys[] = {{Qt::Key_Right, PoseStep::NudgeX, +1}, {Qt::Key_Left, PoseStep::NudgeX, -1},
                        {Qt::Key_Up, PoseStep::NudgeY, +1},    {Qt::Key_Down, PoseStep::NudgeY, -1},
                        {Qt::Key_Q, PoseStep::NudgeYaw, +1},   {Qt::Key_E, PoseStep::NudgeYaw, -1}};
    const std::pair<Qt::KeyboardModifiers, NudgeSize> sizes[] = {
        {Qt::NoModifier, NudgeSize::Normal},
        {Qt::ShiftModifier, NudgeSize::Coarse},
        {Qt::ControlModifier, NudgeSize::Fine}};
    for (const Key &k : keys) {
        for (const auto &size : sizes) {
            auto *action = new QAction(this);
            action->setShortcut(QKeySequence(static_cast<int>(size.first) | k.key));
            // The keys work wherever the focus is in the window, not just in this panel.
            action->setShortcutContext(Qt::WindowShortcut);
            action->setAutoRepeat(true);
            // The key and the size are captured by value, since both arrays are gone when the
            // action fires.
            connect(action, &QAction::triggered, this,
                    [this, k, size] { nudge(k.axis, size.second, k.direction); });
            addAction(action);
            moves_.append(action);
        }
    }
    const auto add = [this](const QKeySequence &keys, const std::function<void()> &what) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, what);
        addAction(action);
        return action;
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    // Being in moves_, Escape is disabled while nothing is selected and does not take the key from
    // other widgets then.
    moves_.append(add(QKeySequence(Qt::Key_Escape), [this] { select(QString()); }));
}

// Connects both directions: clicks and drags come in from the view, poses and the selection go
// back to it. Call it once, since a second call would connect everything twice.
void AlignmentPanel::attachRobot(RobotView *robot) {
    robot_ = robot;
    connect(robot, &RobotView::scannersChanged, this, [this] {
        // The signal can come again for the same file. Opening that again would replace alignment_
        // and lose its unsaved moves, so only a different, non-empty path is opened.
        if (!robot_->robotFile().isEmpty() && robot_->robotFile() != robotFile_) {
            openRobotFile();
        }
        // After the opening above, because open() makes new rows that have no colour yet.
        for (const QString &name : robot_->scannerNames()) {
            setColour(name, robot_->colour(name));
        }
    });
    connect(robot, &RobotView::scannerClicked, this, [this](const QString &name) { select(name); });
    connect(robot, &RobotView::scannerDragged, this, &AlignmentPanel::drag);
    connect(robot, &RobotView::scannerDragFinished, this, [this] { dragEnded(); });
    connect(this, &AlignmentPanel::poseChanged, robot, &RobotView::setPose);
    connect(this, &AlignmentPanel::selectionChanged, robot, &RobotView::selectScanner);
}

// The scanners the view draws from the file, each by its place in the file (the view names
// them by their frames).
void AlignmentPanel::openRobotFile() {
    // Set before loading, so that a file that fails is not tried again on each later signal.
    robotFile_ = robot_->robotFile();
    PublishFile file;
    try {
        file = PublishFile::load(robotFile_.toStdString());
    } catch (const PublishFile::Error &e) {
        show();
        say(tr("Cannot align: %1").arg(QString::fromStdString(e.what())), true);
        return;
    }
    const QStringList drawn = robot_->scannerNames();
    std::vector<robot::RobotAlignment::Scanner> scanners;
    for (size_t i = 0; i < file.scanners.size(); ++i) {
        const QString name = QString::fromStdString(file.frameOf(file.scanners[i]));
        if (drawn.contains(name)) {
            // The place in the file is kept even where scanners are left out: of three scanners
            // with the second not drawn, places 0 and 2 are passed on.
            scanners.push_back({i, name.toStdString(), robot_->pose(name)});
        }
    }
    open(robotFile_, scanners);
}

bool AlignmentPanel::open(const QString &path,
                          const std::vector<robot::RobotAlignment::Scanner> &scanners) {
    for (QRadioButton *row : rowButtons_) {
        // Deleting a button also takes it out of its group and its layout, so only the list is
        // left to clear.
        delete row;
    }
    rowButtons_.clear();
    try {
        alignment_ = std::make_unique<robot::RobotAlignment>(path.toStdString(), scanners);
    } catch (const robot::PoseFileError &e) {
        // When the constructor throws, alignment_ still holds the previous robot. Its rows are
        // already gone, so it is dropped too, and refresh() then shows an empty panel.
        alignment_.reset();
        show();
        refresh();
        say(tr("Cannot align: %1").arg(QString::fromStdString(e.what())), true);
        return false;
    }
    for (const std::string &name : alignment_->scanners()) {
        auto *row = new QRadioButton(QString::fromStdString(name), this);
        row->setObjectName(QStringLiteral("alignmentRow"));
        row->setProperty("scanner", QString::fromStdString(name));
        row->setFocusPolicy(Qt::NoFocus);  // the arrows move the scanner, not the focus
        rowGroup_->addButton(row);
        rows_->addWidget(row);
        rowButtons_.append(row);
    }
    // Opening another file does not add a second filter, as Qt keeps one entry per filter object.
    window()->installEventFilter(this);  // a close with poses unsaved asks first
    show();
    refresh();
    say(tr("Select a scanner: its row or its points"), false);
    return true;
}

bool AlignmentPanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close && watched == window() && alignment_) {
        const QStringList unsaved = unsavedNames();
        if (!unsaved.isEmpty()) {
            const QMessageBox::StandardButton answer = closeQuestion_(this, unsaved);
            // save() runs only if Save was the answer. Discard falls through and lets the window
            // close; Cancel or a failed save stops the event here, and ignore() tells Qt that the
            // close was refused.
            if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save())) {
                event->ignore();  // the window stays, with the reason a save failed in sight
                return true;
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void AlignmentPanel::setColour(const QString &name, const QColor &colour) {
    for (QRadioButton *row : rowButtons_) {
        if (row->property("scanner").toString() == name) {
            // A shade lighter than the points: in the picture of the view, the points' own
            // colour stays theirs alone (tests find a scanner's returns by it).
            QPixmap swatch(10, 10);
            swatch.fill(colour.lighter(115));
            row->setIcon(QIcon(swatch));
        }
    }
}

QString AlignmentPanel::selected() const {
    return alignment_ ? QString::fromStdString(alignment_->selected()) : QString();
}

void AlignmentPanel::select(const QString &name) {
    const std::string wanted = name.toStdString();
    if (!alignment_ || (!wanted.empty() && !alignment_->has(wanted))) {
        return;
    }
    if (name == selected()) {
        refresh();  // its row checked again
        return;
    }
    // A drag still under way is ended first, so that it does not carry on under the new selection.
    alignment_->dragEnded();
    alignment_->select(wanted);
    refresh();
    if (!wanted.empty()) {
        sayUnsaved();  // in place of the hint to select one
    }
    // Emitted last, so that a slot asking selected() already gets the new name.
    emit selectionChanged(name);
}

// The sign of count is the direction; the keys pass +1 or -1. Nothing is emitted or redrawn when
// alignment_ reports no move.
void AlignmentPanel::nudge(robot::PoseStep axis, robot::NudgeSize size, int count) {
    if (alignment_ && alignment_->nudge(axis, size, count)) {
        changed(alignment_->selected());
    }
}

void AlignmentPanel::drag(const QString &name, const robot::Pose &to) {
    const std::string dragged = name.toStdString();
    if (!alignment_ || !alignment_->has(dragged)) {
        return;
    }
    // Compared before drag() runs, so that a selection changed by that call is still noticed.
    // Going through select() instead would call dragEnded() in the middle of the drag.
    const bool reselected = dragged != alignment_->selected();
    alignment_->drag(dragged, to);
    if (reselected) {
        emit selectionChanged(name);
    }
    changed(dragged);
}

void AlignmentPanel::dragEnded() {
    if (alignment_) {
        alignment_->dragEnded();
        refresh();
    }
}

void AlignmentPanel::undo() {
    if (alignment_) {
        if (const auto match = alignment_->undo()) {
            // Selecting comes before changed(), whose status text about unsaved poses is then the
            // last one set. If the scanner is selected already, select() only refreshes.
            select(QString::fromStdString(*match));  // the scanner that moved, in sight
            changed(*match);
        }
    }
}

void AlignmentPanel::redo() {
    if (alignment_) {
        if (const auto match = alignment_->redo()) {
            select(QString::fromStdString(*match));
            changed(*match);
        }
    }
}

bool AlignmentPanel::save() {
    if (!alignment_) {
        return false;
    }
    const QString name = QFileInfo(QString::fromStdString(alignment_->path())).fileName();
    try {
        // Stays true on the way through saveIntoChangedFile(), which gives back names and no such
        // flag. False means there was nothing to write; that still counts as success, so a closing
        // window may go on closing.
        bool wrote = true;
        try {
            wrote = alignment_->save();
        } catch (const robot::PoseFileChanged &) {
            if (!changedQuestion_(this, name)) {
                // Leaves the inner try; a PoseFileError from either way of saving is reported by
                // the outer handler.
                throw;
            }
            // The others' poses as the file has them now, drawn so.
            for (const std::string &other : alignment_->saveIntoChangedFile()) {
                emit poseChanged(QString::fromStdString(other), alignment_->pose(other));
            }
        }
        refresh();
        say(wrote ? tr("Saved the poses into %1").arg(name)
                  : tr("%1 has these poses already").arg(name),
            false);
        return true;
    } catch (const robot::PoseFileError &e) {
        refresh();
        say(tr("Not saved: %1").arg(QString::fromStdString(e.what())), true);
        return false;
    }
}

// Needs alignment_ to be set, which its callers have checked. The pose sent to the view is read
// back from alignment_, so after a drag it is the one actually held, not the one proposed.
void AlignmentPanel::changed(const std::string &name) {
    emit poseChanged(QString::fromStdString(name), alignment_->pose(name));
    refresh();
    sayUnsaved();
}

void AlignmentPanel::sayUnsaved() {
    const QStringList unsaved = unsavedNames();
    // With nothing unsaved the text is empty, which also clears an earlier message or error.
    say(unsaved.isEmpty() ? QString()
                          : tr("Not saved yet: %1").arg(unsaved.join(QStringLiteral(", "))),
        false);
}

QStringList AlignmentPanel::unsavedNames() const {
    QStringList names;
    if (alignment_) {
        for (const std::string &name : alignment_->unsaved()) {
            names << QString::fromStdString(name);
        }
    }
    return names;
}

// Derives the whole display from alignment_ and emits no signal of the panel, so it can be called
// after any change, and with no robot open.
void AlignmentPanel::refresh() {
    const bool selected = alignment_ && !alignment_->selected().empty();
    for (QAction *action : moves_) {
        action->setEnabled(selected);
    }
    undo_->setEnabled(alignment_ && alignment_->canUndo());
    save_->setEnabled(alignment_ != nullptr);
    for (QRadioButton *row : rowButtons_) {
        // setChecked() does not cause buttonClicked, so this does not lead back into select().
        row->setChecked(selected && row->property("scanner").toString() == this->selected());
    }
    if (!selected) {
        x_->setText(QStringLiteral("--"));
        y_->setText(QStringLiteral("--"));
        yaw_->setText(QStringLiteral("--"));
        return;
    }
    const robot::Pose &pose = alignment_->pose(alignment_->selected());
    x_->setText(QStringLiteral("%1 m").arg(pose.x, 0, 'f', 3));
    y_->setText(QStringLiteral("%1 m").arg(pose.y, 0, 'f', 3));
    yaw_->setText(QStringLiteral("%1°").arg(robot::RobotPoseText::degrees(pose.yaw), 0, 'f', 2));
}

void AlignmentPanel::say(const QString &text, bool error) {
    status_->setText(text);
    // An empty style sheet takes the red of an earlier error away again.
    status_->setStyleSheet(error ? QStringLiteral("color: #B00000;") : QString());
}
