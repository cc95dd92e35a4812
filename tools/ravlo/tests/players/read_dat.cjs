// Reads waveform data written by `ravlo samples --format dat` with the web
// players' own parser (waveform-data.js) and applies peaks.js's acceptance
// rules to it. Arguments: MODULES DAT RAW RATE SAMPLES_PER_PIXEL SECONDS.
// RAW holds the (left, right) levels the file was made from. Exits 0 when
// every check holds, 1 otherwise, with a line per failed check.
'use strict';

const fs = require('fs');
const path = require('path');

const [modulesGiven, datFile, rawFile, rate, samplesPerPixel, seconds] = process.argv.slice(2);
const modules = path.resolve(modulesGiven);
const WaveformData = require(path.join(modules, 'waveform-data'));
const failures = [];
function check(ok, what) {
    if (!ok) failures.push(what);
}

const bytes = fs.readFileSync(datFile);
const arrayBuffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
const waveform = WaveformData.create(arrayBuffer);
const levels = fs.readFileSync(rawFile);

check(waveform.channels === 2, `channels ${waveform.channels}`);
check(waveform.bits === 8, `bits ${waveform.bits}`);
check(waveform.sample_rate === Number(rate), `sample_rate ${waveform.sample_rate}`);
check(waveform.scale === Number(samplesPerPixel), `scale ${waveform.scale}`);
check(waveform.length === Math.floor(levels.length / 2), `length ${waveform.length}`);
const tolerance = Number(samplesPerPixel) / Number(rate) + 0.01;
check(Math.abs(waveform.duration - Number(seconds)) <= tolerance,
      `duration ${waveform.duration} for ${seconds} s`);

let mismatches = 0;
for (let i = 0; i < waveform.length; ++i) {
    for (let c = 0; c < 2; ++c) {
        const expected = levels[2 * i + c] >> 1;
        const channel = waveform.channel(c);
        if (channel.max_sample(i) !== expected || channel.min_sample(i) !== -expected)
            ++mismatches;
    }
}
check(mismatches === 0, `${mismatches} values differ from the levels`);

// What peaks.js 4 asks before it draws (its waveform builder): one or two
// channels and 8-bit values; then its zoom view resamples to its first zoom
// level (512 samples per pixel) and its overview to the view's width.
const peaksDist = path.join(modules, 'peaks.js', 'dist', 'peaks.js');
const peaksSource = fs.readFileSync(peaksDist, 'utf8');
check(peaksSource.includes('16-bit waveform data is not supported'),
      'peaks.js no longer states its 8-bit rule: look again at what it accepts');
const peaksPackage = require(path.join(modules, 'peaks.js', 'package.json'));
check(peaksPackage.version.startsWith('4.'), `peaks.js ${peaksPackage.version}`);
check((waveform.channels === 1 || waveform.channels === 2) && waveform.bits === 8,
      'peaks.js would refuse the data');
try {
    const zoomed = waveform.resample({ scale: Math.max(512, waveform.scale) });
    check(zoomed.length > 0, 'zoom view resample is empty');
    const overview = waveform.resample({ width: Math.min(1000, waveform.length) });
    check(overview.length > 0, 'overview resample is empty');
} catch (e) {
    failures.push(`resampling as peaks.js does: ${e.message}`);
}

if (failures.length > 0) {
    console.log(`${datFile}: ${failures.join('; ')}`);
    process.exit(1);
}
console.log(`${datFile}: read by waveform-data.js as ${waveform.length} x ${waveform.scale} ` +
            `samples at ${waveform.sample_rate} Hz (${waveform.duration.toFixed(3)} s)`);
