<?php
// SPDX-License-Identifier: GPL-3.0-or-later
// Kivotec's chart generator: draws a gauge's logged values into charts/chart.jpg under the
// working folder, with PHP's GD.
//   php chart.php WIDTH HEIGHT LEGEND DATA
// DATA is "time,value;time,value;..." as the board's log gave it; a value that is no number is
// left out. Exit status 0 once the image is written; otherwise a line on standard error says why.

ini_set('display_errors', 'stderr');
error_reporting(E_ALL);

function fail($text, $status)
{
    fwrite(STDERR, "chart.php: $text\n");
    exit($status);
}

if (!function_exists('imagecreatetruecolor') || !function_exists('imagejpeg')) {
    fail('PHP GD with JPEG support is missing (Debian: php-gd)', 3);
}
if ($argc != 5) {
    fail('usage: chart.php WIDTH HEIGHT LEGEND DATA', 2);
}
$width = filter_var($argv[1], FILTER_VALIDATE_INT);
$height = filter_var($argv[2], FILTER_VALIDATE_INT);
if ($width === false || $height === false || $width < 100 || $height < 60 || $width > 8000
    || $height > 8000) {
    fail('width and height must be whole numbers, at least 100 x 60 and at most 8000', 2);
}
$legend = $argv[3];
$points = parse_points($argv[4]);

// A value "21.5", "-3", "1e3" or with a decimal comma, "21,5"; anything else is no value.
function parse_value($text)
{
    $text = trim($text);
    if (preg_match('/^[+-]?\d+,\d+$/', $text)) {
        $text = str_replace(',', '.', $text);
    }
    if (!is_numeric($text)) {
        return null;
    }
    $v = (float)$text;
    return is_finite($v) ? $v : null;
}

function parse_points($data)
{
    $points = [];
    foreach (explode(';', $data) as $entry) {
        $comma = strpos($entry, ',');
        if ($comma === false) {
            continue;
        }
        $value = parse_value(substr($entry, $comma + 1));
        if ($value === null) {
            continue;
        }
        $points[] = [trim(substr($entry, 0, $comma)), $value];
    }
    return $points;
}

// The first TrueType font with Polish letters found; null: GD's built-in font.
function find_font()
{
    $candidates = [
        '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
        '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf',
        '/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf',
        'C:/Windows/Fonts/arial.ttf',
    ];
    if (!function_exists('imagettftext')) {
        return null;
    }
    foreach ($candidates as $path) {
        if (is_readable($path)) {
            return $path;
        }
    }
    return null;
}

class Painter
{
    public $image;
    private $font;
    private $size;

    function __construct($image, $font, $size)
    {
        $this->image = $image;
        $this->font = $font;
        $this->size = $size;
    }

    // Width and height of a text as drawn.
    function measure($text)
    {
        if ($this->font === null) {
            $f = 2;
            return [imagefontwidth($f) * strlen($this->latin2($text)), imagefontheight($f)];
        }
        $box = imagettfbbox($this->size, 0, $this->font, $text);
        return [abs($box[2] - $box[0]), abs($box[7] - $box[1])];
    }

    // Draws text with its top left corner at x, y.
    function text($x, $y, $text, $color)
    {
        if ($this->font === null) {
            imagestring($this->image, 2, (int)$x, (int)$y, $this->latin2($text), $color);
            return;
        }
        [, $h] = $this->measure('Ag');
        imagettftext($this->image, $this->size, 0, (int)$x, (int)($y + $h), $color, $this->font, $text);
    }

    // GD's built-in font knows ISO-8859-2, which has the Polish letters.
    private function latin2($text)
    {
        $converted = function_exists('iconv') ? @iconv('UTF-8', 'ISO-8859-2//TRANSLIT', $text) : false;
        return $converted === false ? $text : $converted;
    }
}

// Grid steps of 1, 2 or 5 times a power of ten, about `count` of them over the range.
function nice_scale($min, $max, $count)
{
    if ($max - $min < 1e-9) {
        $pad = abs($min) > 1e-9 ? abs($min) * 0.05 : 1.0;
        $min -= $pad;
        $max += $pad;
    }
    $raw = ($max - $min) / max(1, $count);
    $power = pow(10, floor(log10($raw)));
    foreach ([1, 2, 5, 10] as $m) {
        $step = $m * $power;
        if ($step >= $raw) {
            break;
        }
    }
    $low = floor($min / $step) * $step;
    $high = ceil($max / $step) * $step;
    return [$low, $high, $step];
}

function format_value($v, $step)
{
    $decimals = max(0, (int)ceil(-log10($step) - 1e-9));
    return number_format($v, $decimals, ',', '');
}

$image = imagecreatetruecolor($width, $height);
$white = imagecolorallocate($image, 255, 255, 255);
$ink = imagecolorallocate($image, 64, 64, 64);
$grid = imagecolorallocate($image, 221, 221, 221);
$line = imagecolorallocate($image, 0, 90, 181);
imagefilledrectangle($image, 0, 0, $width - 1, $height - 1, $white);
$paint = new Painter($image, find_font(), 9);

if (count($points) == 0) {
    [$w, $h] = $paint->measure('Brak danych');
    $paint->text(($width - $w) / 2, ($height - $h) / 2, 'Brak danych', $ink);
} else {
    $values = array_column($points, 1);
    // A little room above and below, so the extremes do not lie on the frame.
    $pad = (max($values) - min($values)) * 0.05;
    [$low, $high, $step] = nice_scale(min($values) - $pad, max($values) + $pad, 6);
    $labels = [];
    for ($v = $low; $v <= $high + $step / 2; $v += $step) {
        $labels[] = [$v, format_value($v, $step)];
    }
    $labelWidth = 0;
    foreach ($labels as $l) {
        $labelWidth = max($labelWidth, $paint->measure($l[1])[0]);
    }
    [, $textHeight] = $paint->measure('Ag');

    $left = $labelWidth + 14;
    $right = $width - 24;
    $top = $textHeight + 16;
    $bottom = $height - $textHeight - 14;
    $y_of = function ($v) use ($low, $high, $top, $bottom) {
        return $bottom - ($v - $low) / ($high - $low) * ($bottom - $top);
    };
    $n = count($points);
    $x_of = function ($i) use ($n, $left, $right) {
        return $n == 1 ? ($left + $right) / 2 : $left + $i * ($right - $left) / ($n - 1);
    };

    // Horizontal grid and the value scale.
    foreach ($labels as [$v, $text]) {
        $y = (int)round($y_of($v));
        imageline($image, $left, $y, $right, $y, $grid);
        [$w] = $paint->measure($text);
        $paint->text($left - 6 - $w, $y - $textHeight / 2, $text, $ink);
    }
    // Time labels, as many as fit side by side, each with its vertical grid line.
    $widest = 0;
    foreach ($points as $p) {
        $widest = max($widest, $paint->measure($p[0])[0]);
    }
    $room = $n > 1 ? ($right - $left) / ($n - 1) : $right - $left;
    $every = max(1, (int)ceil(($widest + 12) / max(1, $room)));
    for ($i = 0; $i < $n; $i += $every) {
        $x = (int)round($x_of($i));
        imageline($image, $x, $top, $x, $bottom, $grid);
        [$w] = $paint->measure($points[$i][0]);
        $paint->text(max(0, min($width - $w, $x - $w / 2)), $bottom + 6, $points[$i][0], $ink);
    }
    imagerectangle($image, $left, $top, $right, $bottom, $ink);

    // The values, joined in their order.
    imagesetthickness($image, 2);
    for ($i = 1; $i < $n; $i++) {
        imageline($image, (int)round($x_of($i - 1)), (int)round($y_of($points[$i - 1][1])),
            (int)round($x_of($i)), (int)round($y_of($points[$i][1])), $line);
    }
    imagesetthickness($image, 1);
    foreach ($points as $i => $p) {
        imagefilledellipse($image, (int)round($x_of($i)), (int)round($y_of($p[1])), 5, 5, $line);
    }

    // The legend: a sample of the line and the command's argument.
    if ($legend !== '') {
        [$w] = $paint->measure($legend);
        $x = $right - $w;
        imagesetthickness($image, 2);
        imageline($image, $x - 26, (int)(6 + $textHeight / 2), $x - 6, (int)(6 + $textHeight / 2), $line);
        imagesetthickness($image, 1);
        $paint->text($x, 6, $legend, $ink);
    }
}

// Written next to the final name and renamed, so the viewer never reads half an image.
$folder = getcwd() . '/charts';
if (!is_dir($folder) && !@mkdir($folder, 0777, true)) {
    fail("cannot create $folder", 1);
}
$temporary = $folder . '/chart.jpg.' . getmypid() . '.tmp';
if (!imagejpeg($image, $temporary, 90)) {
    @unlink($temporary);
    fail("cannot write $temporary", 1);
}
if (!rename($temporary, $folder . '/chart.jpg')) {
    @unlink($temporary);
    fail("cannot write $folder/chart.jpg", 1);
}
imagedestroy($image);
exit(0);
