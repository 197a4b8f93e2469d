namespace ZarnGenerated.Models;

public record Message(
    string Message_
);

public record Task(
    string Id
);
