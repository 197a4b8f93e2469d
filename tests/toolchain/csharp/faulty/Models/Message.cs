namespace ZarnGenerated.Models;

public record Message(
    string Message
);

public record Task(
    string Id
);
