package media.content.unknown;

/** The audio level of a player; the level is the playback volume (1.0 unchanged). */
public final class GSTGainControl {
    private final Handler player;

    public GSTGainControl(Handler player) {
        this.player = player;
    }

    /** Sets the level, not clamped; returns the level now set. */
    public float setLevel(float level) {
        return nativeSetLevel(player.handle(), level);
    }

    /** The current level; 0 when the player has no pipeline. */
    public float getLevel() {
        return nativeGetLevel(player.handle());
    }

    native float nativeSetLevel(int handle, float level);

    native float nativeGetLevel(int handle);
}
