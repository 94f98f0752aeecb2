package android.content;

/** The platform's context: the application object is one. */
public abstract class Context {
}
