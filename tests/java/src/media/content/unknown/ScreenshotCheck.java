package media.content.unknown;

import java.awt.image.BufferedImage;
import java.io.File;

import javax.imageio.ImageIO;

/** Checks that a screenshot shows the colour bars: enough pixels of each bar colour. */
public final class ScreenshotCheck {
    private ScreenshotCheck() {}

    public static void main(String[] args) throws Exception {
        BufferedImage shot = ImageIO.read(new File(args[0]));
        // yellow, cyan, green, magenta, red, blue of the bars
        int[][] colours = {{255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}};
        String[] names = {"yellow", "cyan", "green", "magenta", "red", "blue"};
        int[] counts = new int[colours.length];
        for (int y = 0; y < shot.getHeight(); y++) {
            for (int x = 0; x < shot.getWidth(); x++) {
                int rgb = shot.getRGB(x, y);
                int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
                for (int i = 0; i < colours.length; i++) {
                    if (Math.abs(r - colours[i][0]) < 40 && Math.abs(g - colours[i][1]) < 40
                        && Math.abs(b - colours[i][2]) < 40) {
                        counts[i]++;
                    }
                }
            }
        }
        boolean ok = true;
        for (int i = 0; i < colours.length; i++) {
            System.out.println(names[i] + ": " + counts[i] + " pixels");
            ok &= counts[i] >= 2000;
        }
        if (!ok) {
            throw new AssertionError("the screenshot does not show the colour bars");
        }
    }
}
