"""The one error the pack tool reports: a sentence a person can act on."""


class PackError(Exception):
    """Raised for anything that stops a lock or a build; its text is shown as it is."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message
