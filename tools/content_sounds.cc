// The generated game's sounds, synthesised here and written as ACM files: the interface clicks,
// the doors and chests, the weapons, every critter's hurt and death cries, footsteps, the wind of
// Haven, the death screen's narration and one music loop. Names are the ones the engine builds
// (game_sound); the effects go with a "SNDLIST.LST" so that the game never has to measure and write
// one itself.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "acm_writer.h"
#include "content_writer.h"

namespace {

using Samples = std::vector<double>;  // -1..1

constexpr int kRate = 22050;
constexpr int kLowRate = 11025;  // long, soft sounds: the wind and the music
constexpr double kPi = 3.14159265358979323846;
constexpr int kRows = 1024;      // samples per ACM block
constexpr int kBits = 5;         // bits per sample within a block
constexpr double kPeak = 26000;  // index x scale stays inside the decoder's 16-bit table

// A fixed noise source: the same sounds on every run and every machine.
struct Noise {
    uint32_t state;

    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / (double)(1u << 23) - 1.0;
    }
};

Samples silence(double seconds, int rate = kRate)
{
    return Samples((size_t)(seconds * rate), 0.0);
}

// Adds b into a from sample offset on, growing a as needed.
void mix(Samples &a, const Samples &b, size_t offset = 0, double gain = 1.0)
{
    if (a.size() < offset + b.size()) {
        a.resize(offset + b.size(), 0.0);
    }
    for (size_t index = 0; index < b.size(); index++) {
        a[offset + index] += b[index] * gain;
    }
}

// A tone whose pitch glides from one frequency to another, with a few harmonics, under an
// attack and exponential decay envelope.
Samples tone(double seconds, double fromHz, double toHz, double decay, int harmonics = 1,
    int rate = kRate, double attack = 0.003)
{
    Samples out((size_t)(seconds * rate));
    double phase = 0;
    for (size_t index = 0; index < out.size(); index++) {
        double t = (double)index / rate;
        double hz = fromHz + (toHz - fromHz) * t / seconds;
        phase += 2 * kPi * hz / rate;
        double value = 0;
        for (int harmonic = 1; harmonic <= harmonics; harmonic++) {
            value += sin(phase * harmonic) / harmonic;
        }
        double envelope = std::min(1.0, t / attack) * exp(-t * decay);
        out[index] = value * envelope;
    }
    return out;
}

// Noise through a one-pole low-pass (cutoff 0..1 of the band), under a decay envelope.
Samples noise(double seconds, double cutoff, double decay, uint32_t seed, int rate = kRate)
{
    Noise source = { seed };
    Samples out((size_t)(seconds * rate));
    double low = 0;
    for (size_t index = 0; index < out.size(); index++) {
        double t = (double)index / rate;
        low += cutoff * (source.next() - low);
        out[index] = low * exp(-t * decay);
    }
    return out;
}

// A voice: a buzzing source (a sawtooth with vibrato) gliding in pitch, darkened by a low-pass,
// rising and dying away; for cries and grunts.
Samples voice(double seconds, double fromHz, double toHz, double brightness, uint32_t seed)
{
    Noise breath = { seed };
    Samples out((size_t)(seconds * kLowRate));
    double phase = 0;
    double low = 0;
    for (size_t index = 0; index < out.size(); index++) {
        double t = (double)index / kLowRate;
        double shape = t / seconds;
        double hz = fromHz + (toHz - fromHz) * shape;
        hz *= 1 + 0.03 * sin(2 * kPi * 6 * t);
        phase += hz / kLowRate;
        double saw = 2 * (phase - floor(phase)) - 1 + 0.25 * breath.next();
        low += brightness * (saw - low);
        double envelope = std::min(1.0, shape * 12) * (1 - shape) * (1 - shape);
        out[index] = low * envelope;
    }
    return out;
}

// Scaled so that the loudest sample reaches gain.
Samples normalised(Samples samples, double gain = 0.9)
{
    double peak = 0;
    for (double value : samples) {
        peak = std::max(peak, fabs(value));
    }
    if (peak > 0) {
        for (double &value : samples) {
            value *= gain / peak;
        }
    }
    return samples;
}

// ACM without the filter levels: each block of kRows samples is a kBits-bit band over the
// block's own scale, so quiet tails keep their detail; silent blocks cost a code.
std::vector<unsigned char> acm(const Samples &samples, int rate)
{
    AcmHeader header;
    header.samples = (uint32_t)samples.size();
    header.rate = (uint32_t)rate;
    header.levels = 0;
    header.rows = kRows;
    AcmWriter writer(header);
    const int half = (1 << (kBits - 1)) - 1;
    for (size_t first = 0; first < samples.size(); first += kRows) {
        std::vector<int> pcm(kRows, 0);
        int peak = 0;
        for (size_t index = 0; index < (size_t)kRows && first + index < samples.size(); index++) {
            double value = std::clamp(samples[first + index], -1.0, 1.0);
            pcm[index] = (int)lround(value * kPeak);
            peak = std::max(peak, abs(pcm[index]));
        }
        if (peak == 0) {
            writer.blockHeader(0, 0);
            writer.band(0, std::vector<int>(kRows, 0));
            continue;
        }
        int scale = (peak + half - 1) / half;
        std::vector<int> indexes(kRows);
        for (int index = 0; index < kRows; index++) {
            indexes[index] = std::clamp((int)lround((double)pcm[index] / scale), -(half + 1), half);
        }
        writer.blockHeader(kBits - 1, scale);
        writer.band(kBits, indexes);
    }
    return writer.finish();
}

struct SoundFile {
    std::string name;  // without the folder and ".acm"
    Samples samples;
    int rate = kRate;
};

// ---- The effects ----

Samples click(double hz, double seconds, double gain, uint32_t seed)
{
    Samples out = tone(seconds, hz, hz * 0.8, 90, 3);
    mix(out, noise(0.006, 0.6, 400, seed), 0, 0.5);
    return normalised(out, gain);
}

Samples buzz()
{
    // Two low square-ish notes: the "not allowed" sound.
    Samples out = tone(0.09, 190, 190, 8, 7);
    mix(out, tone(0.12, 150, 150, 12, 7), (size_t)(0.1 * kRate));
    return normalised(out, 0.6);
}

Samples notes(const std::vector<double> &hz, double step, double length, double gain)
{
    Samples out;
    for (size_t index = 0; index < hz.size(); index++) {
        mix(out, tone(length, hz[index], hz[index], 9, 3), (size_t)(index * step * kRate));
    }
    return normalised(out, gain);
}

Samples thud(double hz, double seconds, uint32_t seed, double gain, int rate = kRate)
{
    Samples out = tone(seconds, hz * 1.6, hz, 25, 2, rate);
    mix(out, noise(seconds, 0.15 * kRate / rate, 30, seed, rate), 0, 0.8);
    return normalised(out, gain);
}

Samples creak(double seconds, double fromHz, double toHz, uint32_t seed)
{
    // A hinge: a rough, unsteady sawtooth squeal, then the door's knock.
    Noise jitter = { seed };
    Samples out((size_t)(seconds * kRate));
    double phase = 0;
    double wobble = 0;
    for (size_t index = 0; index < out.size(); index++) {
        double t = (double)index / kRate;
        wobble += 0.002 * (jitter.next() - wobble);
        double hz = fromHz + (toHz - fromHz) * t / seconds + 400 * wobble;
        phase += hz / kRate;
        double saw = 2 * (phase - floor(phase)) - 1;
        double envelope = std::min(1.0, t / 0.05) * std::min(1.0, (seconds - t) / 0.08);
        out[index] = saw * envelope * 0.35;
    }
    mix(out, thud(90, 0.18, seed + 1, 0.9), out.size() - (size_t)(0.12 * kRate));
    return normalised(out, 0.8);
}

Samples shot()
{
    // The crack, the bang under it and a short room echo.
    Samples out = noise(0.45, 0.9, 22, 11);
    mix(out, tone(0.3, 140, 50, 14, 2), 0, 1.2);
    mix(out, noise(0.3, 0.4, 16, 12), (size_t)(0.07 * kRate), 0.25);
    return normalised(out, 0.95);
}

Samples swish(double seconds, uint32_t seed)
{
    Samples out = noise(seconds, 0.5, 0, seed);
    for (size_t index = 0; index < out.size(); index++) {
        double shape = (double)index / out.size();
        out[index] *= sin(kPi * shape);
    }
    return normalised(out, 0.6);
}

Samples footsteps()
{
    Samples out = silence(1.3);
    for (int step = 0; step < 4; step++) {
        mix(out, thud(70 + 8 * (step % 2), 0.12, 30 + step, 0.7), (size_t)(step * 0.3 * kRate));
    }
    return out;
}

Samples wind(uint32_t seed, double seconds)
{
    // Gusts: low noise under a slow swell that starts and ends at nothing.
    Samples out = noise(seconds, 0.05, 0, seed, kLowRate);
    for (size_t index = 0; index < out.size(); index++) {
        double shape = (double)index / out.size();
        out[index] *= sin(kPi * shape) * (0.7 + 0.3 * sin(2 * kPi * 3 * shape));
    }
    return normalised(out, 0.5);
}

// A calm tune over a drone, in A minor, that loops without a seam: every voice ends where it
// began (whole cycles of the drone, notes that have died away).
Samples music()
{
    constexpr double kBeat = 0.6;
    constexpr int kBeats = 24;
    const double seconds = kBeat * kBeats;
    Samples out((size_t)lround(seconds * kLowRate), 0.0);
    // The drone: A and E, each a whole number of cycles over the loop.
    for (double hz : { 110.0, 165.0 }) {
        double cycles = round(hz * seconds);
        for (size_t index = 0; index < out.size(); index++) {
            double t = (double)index / out.size();
            out[index] += 0.12 * sin(2 * kPi * cycles * t) * (0.8 + 0.2 * sin(2 * kPi * 2 * t));
        }
    }
    // The tune: degrees of A minor pentatonic, 0 a rest.
    static const double kScale[] = { 0, 220.0, 261.63, 293.66, 329.63, 392.0, 440.0 };
    static const int kTune[kBeats] = { 1, 0, 3, 4, 5, 4, 3, 0, 2, 3, 1, 0, 4, 0, 5, 6, 5, 4, 3, 0,
        2, 1, 0, 0 };
    for (int beat = 0; beat < kBeats; beat++) {
        if (kTune[beat] == 0) {
            continue;
        }
        double hz = kScale[kTune[beat]];
        mix(out, tone(kBeat * 1.8, hz, hz, 3.5, 4, kLowRate, 0.01),
            (size_t)lround(beat * kBeat * kLowRate), 0.45);
    }
    // What rings past the end comes round to the start.
    size_t length = (size_t)lround(seconds * kLowRate);
    for (size_t index = length; index < out.size(); index++) {
        out[index - length] += out[index];
    }
    out.resize(length);
    return normalised(out, 0.7);
}

// The death screen's narration: a low bell tolling three times under a murmured phrase, syllables
// in words whose pitch falls towards the end, as a voice does when it closes a sentence.
Samples deathNarration()
{
    Samples out = silence(7.5, kLowRate);
    for (int toll = 0; toll < 3; toll++) {
        mix(out, tone(3.0, 98, 97, 1.1, 5, kLowRate, 0.004), (size_t)(toll * 2.4 * kLowRate), 0.55);
    }
    static const int kWords[] = { 2, 3, 1, 2, 0, 3, 1, 2, 2 };  // syllables; 0 a pause
    double at = 0.7;
    int syllable = 0;
    const int total = 18;
    for (int word : kWords) {
        if (word == 0) {
            at += 0.45;
            continue;
        }
        for (int part = 0; part < word; part++, syllable++) {
            double length = part % 2 == 0 ? 0.24 : 0.17;
            double hz = 135 - 40.0 * syllable / total;
            mix(out, voice(length, hz * 1.06, hz * 0.94, 0.22, 70 + (uint32_t)syllable),
                (size_t)(at * kLowRate), 0.9);
            at += length + 0.04;
        }
        at += 0.14;
    }
    return normalised(out, 0.85);
}

// The critters' own sounds, by the names sfxBuildCharName gives: hurt (flinches 14 and 15),
// deaths (falls 20 and 21 as deaths) and the landed blows (16 and 17, Z); voices are low-pitched
// enough for the lower rate.
void critterSounds(const std::string &base, std::vector<SoundFile> &files)
{
    uint32_t seed = 1;
    for (char c : base) {
        seed = seed * 31 + (unsigned char)c;
    }
    bool small = base.find("rat") != std::string::npos;
    // Each voice its own pitch; a rat squeaks.
    double pitch = small ? 1400 : 120 + (double)(seed % 7) * 12;
    Samples cry = small ? normalised(tone(0.35, pitch, pitch * 0.6, 6, 2, kLowRate), 0.8)
                        : normalised(voice(0.7, pitch * 1.5, pitch * 0.7, 0.24, seed), 0.9);
    Samples hurt = small ? normalised(tone(0.12, pitch * 1.2, pitch, 12, 2, kLowRate), 0.7)
                         : normalised(voice(0.25, pitch * 1.3, pitch, 0.3, seed + 1), 0.8);
    Samples blow = thud(small ? 160 : 95, 0.15, seed + 2, 0.8, kLowRate);
    const std::pair<const char *, const Samples *> sounds[] = { { "ao", &hurt }, { "ap", &hurt },
        { "za", &cry }, { "zb", &cry }, { "zq", &blow }, { "zr", &blow } };
    for (const auto &[code, samples] : sounds) {
        files.push_back({ base + code, *samples, kLowRate });
    }
}

std::vector<SoundFile> effects(const std::vector<std::string> &critters)
{
    std::vector<SoundFile> files = {
        // Buttons: small, medium and large, pressed and let go; the toggle and the refusal.
        { "ib1p1xx1", click(2400, 0.03, 0.5, 1) },
        { "ib1lu1x1", click(1800, 0.025, 0.3, 2) },
        { "ib2p1xx1", click(1700, 0.04, 0.55, 3) },
        { "ib2lu1x1", click(1300, 0.03, 0.35, 4) },
        { "ib3p1xx1", click(1100, 0.05, 0.6, 5) },
        { "ib3lu1x1", click(900, 0.04, 0.4, 6) },
        { "toggle", click(1500, 0.05, 0.5, 7) },
        { "butin1", click(2000, 0.03, 0.45, 8) },
        { "iisxxxx1", buzz() },
        // The action menu opening under the pointer.
        { "iaccuxx1", click(2200, 0.035, 0.4, 12) },
        // The main menu's choices, the editor's slider, the monitor's new line, a level gained.
        { "nmselec0", notes({ 660, 880 }, 0.05, 0.12, 0.5) },
        { "nmselec1", notes({ 880, 660 }, 0.05, 0.12, 0.5) },
        { "isdxxxx1", click(1200, 0.04, 0.4, 9) },
        { "monitor", click(3000, 0.02, 0.2, 10) },
        { "levelup", notes({ 523.25, 659.25, 783.99, 1046.5 }, 0.1, 0.35, 0.7) },
        // Items picked up and put down, the combat panel and its lights.
        { "ipickup1", normalised(swish(0.12, 20), 0.4) },
        { "iputdown", thud(180, 0.1, 21, 0.5) },
        { "iciboxx1", notes({ 440, 660 }, 0.06, 0.15, 0.5) },
        { "icibcxx1", notes({ 660, 440 }, 0.06, 0.15, 0.5) },
        { "icombat1", notes({ 330, 311, 294 }, 0.12, 0.3, 0.6) },
        { "icombat2", notes({ 294, 392 }, 0.12, 0.3, 0.6) },
        { "icsxxxx1", click(800, 0.06, 0.5, 11) },
        // Doors (scenery sound A) and chests (item sound A): opening creaks, closing knocks.
        { "sodoorsa", creak(0.6, 300, 520, 40) },
        { "scdoorsa", thud(85, 0.25, 41, 0.9) },
        { "iocntnra", creak(0.35, 500, 700, 42) },
        { "iccntnra", thud(120, 0.2, 43, 0.8) },
        // The pistol (weapon sound P): readied, fired, empty, a hit; the knife (K).
        { "wrp1xxx1", notes({ 1800, 1200 }, 0.06, 0.05, 0.5) },
        { "wap1xxx1", shot() },
        { "wop1xxx1", click(2600, 0.02, 0.5, 50) },
        { "whp1fxx1", thud(110, 0.2, 51, 0.8) },
        { "wrk1xxx1", swish(0.1, 52) },
        { "wak1xxx1", swish(0.2, 53) },
        { "wak2xxx1", swish(0.25, 54) },
        { "whk1fxx1", thud(140, 0.15, 55, 0.8) },
        // Steps the scripts play; the map's ambient wind.
        { "steps1", footsteps() },
        { "wind1", wind(60, 1.8), kLowRate },
        { "wind2", wind(61, 1.4), kLowRate },
    };
    for (const std::string &critter : critters) {
        critterSounds(critter, files);
    }
    return files;
}

// The lines of an art list, up to the first blank, comma or semicolon of each.
std::vector<std::string> listNames(const std::vector<unsigned char> &bytes)
{
    std::vector<std::string> names;
    std::string line;
    for (size_t index = 0; index <= bytes.size(); index++) {
        char c = index < bytes.size() ? (char)bytes[index] : '\n';
        if (c != '\n') {
            line += c;
            continue;
        }
        line = line.substr(0, line.find_first_of(" ,;\r\t"));
        if (!line.empty()) {
            names.push_back(line);
        }
        line.clear();
    }
    return names;
}

}  // namespace

void contentAddSounds(ContentSet &content)
{
    std::vector<std::string> critters;
    auto list = content.files.find("art/critters/critters.lst");
    if (list != content.files.end()) {
        critters = listNames(list->second);
    }

    std::vector<SoundFile> files = effects(critters);
    std::sort(files.begin(), files.end(),
        [](const SoundFile &a, const SoundFile &b) { return a.name < b.name; });
    std::string index = std::to_string(files.size()) + "\n";
    for (const SoundFile &file : files) {
        std::vector<unsigned char> bytes = acm(file.samples, file.rate);
        std::string name = file.name + ".acm";
        index += name + "\n" + std::to_string(2 * file.samples.size()) + "\n"
            + std::to_string(bytes.size()) + "\n0\n";
        content.files["sound/sfx/" + name] = std::move(bytes);
    }
    content.files["sound/sfx/sndlist.lst"] = std::vector<unsigned char>(index.begin(), index.end());

    // Every death ending's narration ("data/enddeath.txt"), which the death screen speaks.
    std::vector<unsigned char> narration = acm(deathNarration(), kLowRate);
    for (int record = 0; record < CONTENT_DEATH_ENDINGS; record++) {
        content.files["sound/speech/narrator/nar_" + std::to_string(record) + ".acm"] = narration;
    }

    // Haven's music, which the main menu plays too, and the wind a map plays while it loads.
    content.files[std::string(CONTENT_MUSIC_FOLDER) + "07desert.acm"] = acm(music(), kLowRate);
    content.files[std::string(CONTENT_MUSIC_FOLDER) + "wind2.acm"] =
        content.files.at("sound/sfx/wind2.acm");
}
