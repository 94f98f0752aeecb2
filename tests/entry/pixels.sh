# Pixel checks of a captured frame with ImageMagick, for the host tests to source. The
# frame's alpha is left out: the background colour is cleared with alpha 0.
pixel() { convert "$1" -alpha off -format "%[pixel:p{$2}]" info:; }
expect_pixel() {
  got=$(pixel "$1" "$2")
  if [ "$got" != "$3" ]; then echo "$1: pixel $2: $got, expected $3"; exit 1; fi
}
