/*
 * Runs a modal Qt dialog that edits an AVICOMPRESSOPTIONS in place. The controls start from the
 * incoming options. The update lambda recomputes which controls are enabled each time the
 * compressor or a checkbox changes. Only OK writes the options back, and only rows that are both
 * enabled and checked set their flag and value; Cancel leaves the options as they were.
 */
#include "AviFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace avi {

bool QtCompressorDialog::choose(AVICOMPRESSOPTIONS& options, unsigned flags) {
    QDialog dialog(parent_);
    dialog.setWindowTitle(QStringLiteral("视频压缩"));
    auto* form = new QFormLayout;

    auto* compressor = new QComboBox;
    compressor->addItem(QStringLiteral("Full Frames (Uncompressed)"), QVariant::fromValue<uint>(kFullFrames));
    compressor->addItem(QStringLiteral("Motion JPEG"), QVariant::fromValue<uint>(kMotionJpeg));
    compressor->addItem(QStringLiteral("MPEG-4 Part 2"), QVariant::fromValue<uint>(kMpeg4Part2));
    const int current = compressor->findData(QVariant::fromValue<uint>(options.fccHandler));
    // An fccHandler that matches none of the three items falls back to Full Frames.
    compressor->setCurrentIndex(current < 0 ? 0 : current);
    form->addRow(QStringLiteral("Compressor:"), compressor);

    auto* quality = new QSlider(Qt::Horizontal);
    quality->setRange(0, 100);
    // Maps quality 0..10000 onto the 0..100 slider, so 7500 shows as 75 and anything above 10000
    // shows as 100.
    quality->setValue(int(std::min<uint32_t>(options.dwQuality, 10000) / 100));
    form->addRow(QStringLiteral("Compression Quality:"), quality);

    auto* keyBox = new QCheckBox(QStringLiteral("Key Frame Every"));
    auto* keyEvery = new QSpinBox;
    keyEvery->setRange(1, 1000);
    keyEvery->setSuffix(QStringLiteral(" frames"));
    // A zero interval shows the default of 12 frames.
    keyEvery->setValue(options.dwKeyFrameEvery ? int(options.dwKeyFrameEvery) : 12);
    keyBox->setChecked(options.dwFlags & AVICOMPRESSF_KEYFRAMES);
    form->addRow(keyBox, keyEvery);

    auto* rateBox = new QCheckBox(QStringLiteral("Data Rate"));
    auto* rate = new QSpinBox;
    rate->setRange(1, 100000);
    rate->setSuffix(QStringLiteral(" KB/sec"));
    // Shows bytes per second as whole KB: 307200 shows as 300, and 0 falls back to 300.
    rate->setValue(options.dwBytesPerSecond ? int(options.dwBytesPerSecond / 1024) : 300);
    rateBox->setChecked(options.dwFlags & AVICOMPRESSF_DATARATE);
    form->addRow(rateBox, rate);

    // Full frames have nothing to tune; the other rows show only what the caller offers.
    auto update = [&] {
        const bool coded = compressor->currentData().toUInt() != kFullFrames;
        // A data rate in effect replaces quality, so the quality slider is then disabled.
        quality->setEnabled(coded && !(rateBox->isChecked() && rateBox->isEnabled()));
        keyBox->setEnabled(coded && (flags & ICMF_CHOOSE_KEYFRAME));
        // Reads the keyBox state set on the line above, so this line must stay after it.
        keyEvery->setEnabled(keyBox->isEnabled() && keyBox->isChecked());
        rateBox->setEnabled(coded && (flags & ICMF_CHOOSE_DATARATE));
        rate->setEnabled(rateBox->isEnabled() && rateBox->isChecked());
    };
    QObject::connect(compressor, &QComboBox::currentIndexChanged, &dialog, update);
    QObject::connect(keyBox, &QCheckBox::toggled, &dialog, update);
    QObject::connect(rateBox, &QCheckBox::toggled, &dialog, update);
    // Sets the initial enabled states before the dialog is shown.
    update();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.fccHandler = compressor->currentData().toUInt();
    // Maps the slider back to 0..10000: 75 becomes 7500.
    options.dwQuality = uint32_t(quality->value()) * 100;
    // Clears both bits first so a row left unchecked or disabled drops the caller's flag; the old
    // interval and rate values stay as they were.
    options.dwFlags &= ~(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    if (keyBox->isEnabled() && keyBox->isChecked()) {
        options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
        options.dwKeyFrameEvery = uint32_t(keyEvery->value());
    }
    if (rateBox->isEnabled() && rateBox->isChecked()) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        // Converts KB back to bytes: 300 becomes 307200.
        options.dwBytesPerSecond = uint32_t(rate->value()) * 1024;
    }
    return true;
}

} // namespace avi
