using Microsoft.AspNetCore.Mvc;

namespace ZarnGenerated.Controllers;

[ApiController]
[Route("orgs/:orgId")]
public class OrgsController : ControllerBase
{
    private readonly IOrgsService _service;

    [HttpPost("/ping")]
    public async Task<IActionResult> Ping()
    {
        var result = await _service.Ping();
        return StatusCode(201, result);
    }

    [HttpGet("/{id}")]
    public async Task<IActionResult> Get([FromRoute] string Id)
    {
        var result = await _service.Get(Id);
        return Ok(result);
    }

    [HttpGet("/it's/"quoted"")]
    public async Task<IActionResult> Quoted()
    {
        return Ok();
    }
}
