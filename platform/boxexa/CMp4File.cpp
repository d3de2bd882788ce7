#include "platform/boxexa/CMp4File.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/boxexa/Mp4FileData.h"
#include "platform/log/Log.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

MP4Err CMp4File::createInstance(CMp4File** file) {
    if (!file)
        return -1;
    *file = new (std::nothrow) CMp4File();
    return *file ? 0 : -1;
}

MP4Err CMp4File::destroyInstance(CMp4File** file) {
    if (!file)
        return -1;
    delete *file;
    *file = nullptr;
    return 0;
}

CMp4File::CMp4File() = default;
CMp4File::~CMp4File() = default;

MP4Err CMp4File::open(const char* name, int, int) {
    close();
    if (!name || !*name)
        return -1;
    zulog::routeFfmpegLogByDefault();
    auto data = std::make_shared<Mp4FileData>();
    if (!readHeaderTimeScales(name, *data))
        return -2;
    const AVInputFormat* mov = av_find_input_format("mov");
    AVDictionary* opts = nullptr;
    // The sample table as it stands: an edit list would shift every timestamp.
    av_dict_set(&opts, "ignore_editlist", "1", 0);
    AVFormatContext* fmt = nullptr;
    const int err = avformat_open_input(&fmt, name, mov, &opts);
    av_dict_free(&opts);
    if (err < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(err, text, sizeof text);
        qCDebug(lcMedia) << "boxexa: libavformat cannot open" << name << ":" << text;
        return -3;
    }
    data->fmt = fmt;
    data->fileSize = avio_size(fmt->pb);
    if (data->fileSize <= 0) {
        qCDebug(lcMedia) << "boxexa: no file size for" << name;
        return -4;
    }
    data_ = std::move(data);
    return 0;
}

void CMp4File::close() { data_.reset(); }

MP4Err CMp4File::getTrackCount(uint32_t* count) {
    if (!data_ || !count)
        return -1;
    *count = data_->fmt->nb_streams;
    return 0;
}

MP4Err CMp4File::getTimeScale(uint32_t* timeScale) {
    if (!data_ || !timeScale || !data_->haveMovieHeader)
        return -1;
    *timeScale = data_->movieTimeScale;
    return 0;
}

namespace {

// The tags of the text, in the order a reader looks for them, and the dictionary keys that fill
// them (the first key present wins).
struct Tag {
    const char* tag;
    const char* keys[2];
};
constexpr Tag kTags[] = {{"Title:", {"title", nullptr}},
                         {"Date:", {"date", nullptr}},
                         {"(c):", {"copyright", nullptr}},
                         {"Description:", {"description", "comment"}}};

// ';' ends a value for the reader, and the text is drawn line by line: neither may stay. Trimmed.
std::string cleaned(std::string v) {
    for (char& c : v) {
        if (c == ';')
            c = ',';
        else if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    const size_t first = v.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

// A key's value for the language, empty when absent. First an asset box in that language, then
// the dictionary's "key-<language>" and plain key, then an asset box in any language.
std::string valueFor(const Mp4FileData& data, const char* key, const char* language) {
    const std::string lang = language ? language : "";
    auto asset = [&](bool sameLanguage) {
        for (const Mp4Asset& a : data.assets)
            if (a.key == key && (!sameLanguage || a.language == lang)) {
                std::string v = cleaned(a.value);
                if (!v.empty())
                    return v;
            }
        return std::string();
    };
    std::string v = asset(true);
    const AVDictionaryEntry* e = nullptr;
    if (v.empty() && !lang.empty() &&
        (e = av_dict_get(data.fmt->metadata, (std::string(key) + "-" + lang).c_str(), nullptr, AV_DICT_MATCH_CASE)))
        v = cleaned(e->value);
    if (v.empty() && (e = av_dict_get(data.fmt->metadata, key, nullptr, AV_DICT_MATCH_CASE)))
        v = cleaned(e->value);
    return v.empty() ? asset(false) : v;
}

}  // namespace

// "Title: v; Date: v; (c): v; Description: v; encoder": the tags that have a value, then the
// writing program after the last ';'. Without a writing program the text ends with ';', so the
// last tag is not read as one; without tags it is the writing program alone.
MP4Err CMp4File::getTextMetadata(const char* language, char* buffer, uint32_t* length, int) {
    if (!data_ || !length)
        return -1;
    std::string text;
    for (const Tag& t : kTags) {
        std::string value;
        for (const char* key : t.keys)
            if (key && value.empty())
                value = valueFor(*data_, key, language);
        if (value.empty())
            continue;
        if (!text.empty())
            text += "; ";
        text += std::string(t.tag) + " " + value;
    }
    const std::string tail = valueFor(*data_, "encoder", language);
    if (!text.empty())
        text += tail.empty() ? ";" : "; " + tail;
    else
        text = tail;
    if (!buffer) {
        *length = static_cast<uint32_t>(text.size());
        return 0;
    }
    const uint32_t n = std::min<uint32_t>(*length, static_cast<uint32_t>(text.size()));
    std::memcpy(buffer, text.data(), n);
    *length = n;
    return 0;
}

namespace {
// Decode time plus composition offset, from the edit's start; kept within 0 .. INT64_MAX however
// the file's numbers run.
uint64_t shownAt(uint64_t time, int64_t offset, int64_t editStart) {
    const __int128 t = static_cast<__int128>(time) + offset - editStart;
    return t < 0 ? 0 : t > INT64_MAX ? static_cast<uint64_t>(INT64_MAX) : static_cast<uint64_t>(t);
}
}  // namespace

// libavformat's index carries decode times only; the composition offsets come from the track's
// own ctts, one run per group of samples in decode order.
void CMp4File::setPresentationTimes(CMp4Track& t) {
    const Mp4TrackHeader& h = t.header_;
    size_t n = 0;
    for (const auto& [count, offset] : h.compositionOffsets) {
        for (uint32_t k = 0; k < count && n < t.samples_.size(); ++k, ++n)
            t.samples_[n].presentation = shownAt(t.samples_[n].time, offset, h.editMediaTime);
    }
    if (!h.compositionOffsets.empty() && n < t.samples_.size())
        qCDebug(lcMedia) << "boxexa: composition offsets cover" << n << "of" << t.samples_.size() << "samples";
    for (; n < t.samples_.size(); ++n)
        t.samples_[n].presentation = shownAt(t.samples_[n].time, 0, h.editMediaTime);
    t.shown_.resize(t.samples_.size());
    for (size_t i = 0; i < t.shown_.size(); ++i)
        t.shown_[i] = static_cast<uint32_t>(i);
    std::stable_sort(t.shown_.begin(), t.shown_.end(), [&t](uint32_t a, uint32_t b) {
        return t.samples_[a].presentation < t.samples_[b].presentation;
    });
}

MP4Err CMp4File::getTrack(uint32_t number, CMp4Track** track) {
    if (!track)
        return -1;
    *track = nullptr;
    if (!data_ || number < 1 || number > data_->fmt->nb_streams)
        return -1;
    AVStream* st = data_->fmt->streams[number - 1];
    auto scale = data_->tracks.find(static_cast<uint32_t>(st->id));
    // Handed out raw only when whole; a refused track is freed here.
    std::unique_ptr<CMp4Track, void (*)(CMp4Track*)> t(new (std::nothrow) CMp4Track(),
                                                        [](CMp4Track* p) { delete p; });
    if (!t)
        return -1;
    t->file_ = data_;
    t->stream_ = static_cast<int>(number - 1);
    if (scale != data_->tracks.end()) {
        t->header_ = scale->second;
    } else {
        t->header_.timeScale = static_cast<uint32_t>(st->time_base.den);
    }
    t->timeScale_ = t->header_.timeScale;
    const int n = avformat_index_get_entries_count(st);
    t->samples_.reserve(static_cast<size_t>(std::max(n, 0)));
    // With negative composition offsets libavformat moves every decode time back by the
    // largest of them; the table's own decode times start at 0.
    const AVIndexEntry* first = n > 0 ? avformat_index_get_entry(st, 0) : nullptr;
    const int64_t shift = first && first->timestamp < 0 && first->timestamp > INT64_MIN / 2 ? -first->timestamp : 0;
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* ie = avformat_index_get_entry(st, i);
        // A sample must lie inside the file: a damaged table must not make anyone read or
        // allocate beyond it.
        if (!ie || ie->pos < 0 || ie->size < 0 || ie->pos > data_->fileSize ||
            static_cast<int64_t>(ie->size) > data_->fileSize - ie->pos) {
            qCDebug(lcMedia) << "boxexa: track" << number << "sample" << i + 1 << "lies outside the file";
            return -2;
        }
        if (ie->timestamp < -shift || ie->timestamp > INT64_MAX - shift) {
            qCDebug(lcMedia) << "boxexa: track" << number << "sample" << i + 1 << "has a decode time out of order";
            return -2;
        }
        const auto time = static_cast<uint64_t>(ie->timestamp + shift);
        t->samples_.push_back({ie->pos, static_cast<uint32_t>(ie->size), time, time, (ie->flags & AVINDEX_KEYFRAME) != 0});
    }
    setPresentationTimes(*t);
    *track = t.release();
    return 0;
}

MP4Err CMp4File::releaseTrack(CMp4Track* track) {
    delete track;
    return 0;
}
