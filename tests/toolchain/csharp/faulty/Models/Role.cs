using System.Text.Json.Serialization;

namespace ZarnGenerated.Models;

[JsonConverter(typeof(JsonStringEnumConverter))]
public enum Role
{
    [System.Runtime.Serialization.EnumMember(Value = "in_progress")]
    InProgress,
}
