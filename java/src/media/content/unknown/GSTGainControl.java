package media.content.unknown;

/**
 * The audio level of a player: the level is the playback volume, from 0
 * (silent) to 1 (unchanged), and mute silences without losing the level.
 */
public final class GSTGainControl {
    private final Handler player;

    public GSTGainControl(Handler player) {
        this.player = player;
    }

    /**
     * Sets the level, clamped to [0, 1]; returns the level in force. NaN
     * changes nothing. Without open media there is no level (0).
     */
    public float setLevel(float level) {
        if (Float.isNaN(level)) {
            return getLevel();
        }
        float clamped = Math.max(0f, Math.min(1f, level));
        nativeSetLevel(player.handle(), clamped);
        return getLevel();
    }

    /** The current level; 0 when the player has no open media. */
    public float getLevel() {
        return nativeGetLevel(player.handle());
    }

    /** Silences the player, or lets it be heard again at its level; kept across a new open. */
    public void setMute(boolean mute) {
        player.muteWanted = mute;
        nativeSetMute(player.handle(), mute);
    }

    public boolean isMute() {
        return nativeIsMute(player.handle()) != 0;
    }

    native float nativeSetLevel(int handle, float level);

    native float nativeGetLevel(int handle);

    native int nativeSetMute(int handle, boolean mute);

    native int nativeIsMute(int handle);
}
