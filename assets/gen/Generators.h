// The parts of the delivered files, each written into the application folder.
#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace gen {

// The frame list of the main window, in menu order; each name is also a frame picture.
const std::vector<QString>& frameNames();
// Window style templates (the window backgrounds).
const std::vector<QString>& templateNames();

QImage background(int k);  // mid/opion<k>.jpg, 800 x 600
QImage welcome();          // tavik.bmp, 800 x 600
QImage slideshowDesign();  // res/P1.png, 800 x 600
QImage styleTemplate(int index);
QImage programIcon(int w, int h);  // res/icon.png

bool writePictures(const std::string& app);     // tavik, backgrounds, templates
bool writeWindowParts(const std::string& app);  // res/*
bool writeFrames(const std::string& app);       // 相框/*.gif
bool writeDecorations(const std::string& app);  // 相框/GIF/*.gif
bool writeSkin(const std::string& player);      // skin/*.bmp, skin/icon.png

std::string path(const std::string& dir, const QString& name);

}  // namespace gen
