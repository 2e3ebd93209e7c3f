#include "app/pages/options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "app/core_text.h"
#include "app/dialogs.h"
#include "app/pages/account_page.h"
#include "app/qtext.h"
#include "app/tfmain.h"
#include "posting/post_options.h"
#include "project/project_commands.h"

namespace qm::app {

namespace {

// How an option reads on the page. An option without an entry shows under its key.
struct Presentation {
    std::string_view key;
    const char* caption;
    const char* tip;
    bool multiline = false;
    // The values a choice offers when the option checks its value itself.
    std::vector<std::pair<std::string_view, const char*>> choices = {};
};

const std::vector<Presentation>& presentations()
{
    static const std::vector<Presentation> table = {
        {option::kRobots, QT_TRANSLATE_NOOP("OptionsPage", "Follow the page's wishes (robots metas and headers)"),
         QT_TRANSLATE_NOOP("OptionsPage", "Pages marked noindex are skipped; nosnippet and max-snippet shorten the "
                                          "post")},
        {option::kStatus,
         QT_TRANSLATE_NOOP("OptionsPage", "Posts land as:"),
         QT_TRANSLATE_NOOP("OptionsPage", "Publish at once, or keep the posts as drafts or for review"),
         false,
         {{kStatusPublish, QT_TRANSLATE_NOOP("OptionsPage", "Published")},
          {kStatusDraft, QT_TRANSLATE_NOOP("OptionsPage", "Drafts")},
          {kStatusPending, QT_TRANSLATE_NOOP("OptionsPage", "Pending review")}}},
        {option::kTags, QT_TRANSLATE_NOOP("OptionsPage", "Tags:"),
         QT_TRANSLATE_NOOP("OptionsPage", "Tags every post carries, separated by commas")},
        {option::kPageTags, QT_TRANSLATE_NOOP("OptionsPage", "Add the page's own tags and keywords"),
         QT_TRANSLATE_NOOP("OptionsPage", "From the page's article:tag and keywords metas")},
        {option::kTitleTemplate, QT_TRANSLATE_NOOP("OptionsPage", "Title template:"),
         QT_TRANSLATE_NOOP("OptionsPage", "Empty: the page's title")},
        {option::kBodyTemplate, QT_TRANSLATE_NOOP("OptionsPage", "Body template:"),
         QT_TRANSLATE_NOOP("OptionsPage", "Empty: the post as Quillmere always composed it"), true},
        {option::kSourceLine, QT_TRANSLATE_NOOP("OptionsPage", "Source line:"),
         QT_TRANSLATE_NOOP("OptionsPage", "A line after the body, such as: Source: {address}")},
        {option::kTextLimit, QT_TRANSLATE_NOOP("OptionsPage", "Main text at most (characters):"),
         QT_TRANSLATE_NOOP("OptionsPage", "How much of the page's main text {text} carries, cut at a sentence end; "
                                          "0: all of it")},
        {option::kLinkRel, QT_TRANSLATE_NOOP("OptionsPage", "Links carry rel:"),
         QT_TRANSLATE_NOOP("OptionsPage", "nofollow or ugc on the post's links, or nothing")},
        {option::kFeaturedImage, QT_TRANSLATE_NOOP("OptionsPage", "Post the page's image as the featured image"),
         QT_TRANSLATE_NOOP("OptionsPage", "From og:image, twitter:image or JSON-LD; WordPress and Ghost set it as the "
                                          "post's image, Blogger and WordPress XML-RPC show it at the top, Mastodon "
                                          "has none")},
        {option::kImageMaxKb, QT_TRANSLATE_NOOP("OptionsPage", "Largest image (KiB):"),
         QT_TRANSLATE_NOOP("OptionsPage", "A larger image is left out; the post goes without it")},
    };
    return table;
}

const Presentation* presentationOf(std::string_view key)
{
    for (const auto& p : presentations())
        if (p.key == key)
            return &p;
    return nullptr;
}

QString translated(const char* text) { return QCoreApplication::translate("OptionsPage", text); }

}  // namespace

OptionsPage::OptionsPage(TFMain& main) : Page(main, "TSOptions")
{
    // Switches two to a row, then the fields two to a row, then the long texts across the page:
    // every option fits the window's frame.
    auto* flags = new QGridLayout;
    auto* fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    fields->setHorizontalSpacing(12);
    auto* texts = new QFormLayout;
    texts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The same gap as the fields' rows: the style's own lets a long label touch its box.
    texts->setHorizontalSpacing(12);
    int flagCount = 0, fieldCount = 0;
    std::vector<QWidget*> flagOrder, fieldOrder, textOrder;
    for (const PostOption& o : postOptions()) {
        const Presentation* p = presentationOf(o.key);
        const QString caption = p ? translated(p->caption) : toQt(std::string(o.key)) + QLatin1Char(':');
        QWidget* control = nullptr;
        if (o.flag) {
            auto* box = new QCheckBox(caption, contents_);
            connect(box, &QCheckBox::clicked, this, [this] { changed_ = true; });
            flags->addWidget(box, flagCount / 2, flagCount % 2);
            ++flagCount;
            flagOrder.push_back(box);
            control = box;
        } else if (p && p->multiline) {
            auto* text = new QPlainTextEdit(contents_);
            text->setTabChangesFocus(true);
            text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
            connect(text, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });
            texts->addRow(label(caption, text), text);
            textOrder.push_back(text);
            control = text;
        } else {
            if (!o.choices.empty() || (p && !p->choices.empty())) {
                auto* combo = new QComboBox(contents_);
                if (p && !p->choices.empty())
                    for (const auto& [value, text] : p->choices)
                        combo->addItem(translated(text), toQt(std::string(value)));
                else
                    for (std::string_view value : o.choices)
                        combo->addItem(toQt(std::string(value)), toQt(std::string(value)));
                connect(combo, &QComboBox::activated, this, [this] { changed_ = true; });
                control = combo;
            } else {
                auto* line = new QLineEdit(contents_);
                connect(line, &QLineEdit::textChanged, this, [this] { changed_ = true; });
                control = line;
            }
            const int row = fieldCount / 2, column = (fieldCount % 2) * 2;
            fields->addWidget(label(caption, control), row, column);
            fields->addWidget(control, row, column + 1);
            ++fieldCount;
            fieldOrder.push_back(control);
        }
        control->setObjectName(QStringLiteral("opt_") + toQt(std::string(o.key)));
        if (p)
            control->setToolTip(translated(p->tip));
        controls_.emplace(std::string(o.key), control);
    }
    auto* placeholders = new QLabel(
        tr("Templates take {title}, {address}, {site}, {description}, {excerpt}, {text}, {image}, {date} and "
           "{addon}; {{ and }} stand for braces."),
        contents_);
    placeholders->setObjectName(QStringLiteral("PlaceholderHint"));
    placeholders->setWordWrap(true);
    bSave = button("bSaveOptions", tr("Save Changes"));
    bSave->setIcon(QIcon(QStringLiteral(":/quillmere/saveas.png")));
    auto* layout = new QVBoxLayout(contents_);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addLayout(flags);
    layout->addLayout(fields);
    layout->addLayout(texts);
    layout->addWidget(placeholders);
    layout->addStretch(1);
    layout->addWidget(bSave, 0, Qt::AlignRight);
    // Tab goes as the page reads: the switches, the fields row by row, the long texts.
    std::vector<QWidget*> order = flagOrder;
    order.insert(order.end(), fieldOrder.begin(), fieldOrder.end());
    order.insert(order.end(), textOrder.begin(), textOrder.end());
    order.push_back(bSave);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    connect(bSave, &QPushButton::clicked, this, [this] { main_.TS0->bOkClick(); });
}

void OptionsPage::showPage()
{
    const int row = main_.currentProject();
    const auto f = row < 0 ? std::nullopt : accountFieldsAt(main_.state(), static_cast<std::size_t>(row));
    contents_->setVisible(f.has_value());
    main_.setShownProject(row);
    if (f) {
        for (const PostOption& o : postOptions()) {
            QWidget* control = controls_.find(o.key)->second;
            const QString value = toQt(postOption(f->options, o.key));
            if (auto* box = qobject_cast<QCheckBox*>(control))
                box->setChecked(postFlag(f->options, o.key));
            else if (auto* combo = qobject_cast<QComboBox*>(control))
                combo->setCurrentIndex(std::max(0, combo->findData(value)));
            else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
                text->setPlainText(value);
            else if (auto* line = qobject_cast<QLineEdit*>(control))
                line->setText(value);
        }
    }
    main_.setAccountChanged(false);
}

bool OptionsPage::edits(ProjectOptions& out)
{
    for (const PostOption& o : postOptions()) {
        QWidget* control = controls_.find(o.key)->second;
        QString value;
        if (auto* box = qobject_cast<QCheckBox*>(control))
            value = box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            value = combo->currentData().toString();
        else if (auto* text = qobject_cast<QPlainTextEdit*>(control))
            value = text->toPlainText();
        else if (auto* line = qobject_cast<QLineEdit*>(control))
            value = line->text();
        if (const Status set = setPostOption(out, o.key, toBytes(value)); !set) {
            control->setFocus();
            dialogs().ok(&main_, Dialogs::Icon::Error,
                         tr("%1 Nothing was saved.").arg(CoreText::translate(set.failure())));
            return false;
        }
    }
    return true;
}

}  // namespace qm::app
